#pragma once
// TResult_Card: the plain end card shown after a cleared board until the result window
// exists. It submits the result (level, stars, time, the encoded move record, whether a
// challenge was won) through the title service, shows the stars and the time, and
// once the server has answered, the player's place and the Back / Retry / Next buttons.

#include <array>
#include <string_view>

#include "base/window_pattern.h"
#include "gameplay/play_partners.h"

namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine

class TResult_Card : public TWindow<TResult_Card> {
 public:
  static constexpr std::string_view Window_Name = "Result_Card";
  static constexpr std::string_view Resource_Path = "Window/Result_Card";

  void Show(TPlay_Result result);
  void Hide() { Object().SetActive(false); }
  // The server has acknowledged the submitted result.
  bool Acknowledged() const { return FAcknowledged; }
  const TPlay_Result& Result() const { return FResult; }
  // The game state that was submitted: 1 for a won challenge.
  int Game_State() const { return FGame_State; }

 protected:
  void Setup(TSetup& s) override;
  void OnFirstFrame() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  void On_Reply();
  engine::Text *Title_Text = nullptr, *Play_Time_Text = nullptr, *Rank_Text = nullptr;
  engine::Button *Back_Button = nullptr, *Retry_Button = nullptr, *Next_Button = nullptr;
  engine::Text *Back_Button_Text = nullptr, *Retry_Button_Text = nullptr, *Next_Button_Text = nullptr;
  std::array<engine::Image*, 3> Star_Image_ary{};
  TPlay_Result FResult;
  bool FWaiting = false, FAcknowledged = false;
  int FGame_State = 0;
  float FStar_Time = 0;
};
