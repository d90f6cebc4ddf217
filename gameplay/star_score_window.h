#pragma once
// TStar_Score_Window: shown when a level has been cleared. It submits the result (level,
// stars, time, the encoded move record and whether a challenge was won), counts the
// stars in with the player's total of stars, shows the place in the level's ranking
// (and in the win ranking after a challenge) once the server has answered, and then
// offers Back, Retry and Next. While it waits it shows a waiting image and, from level
// 2 on, asks for an interstitial — only where an advert network is configured. Its
// confetti falls behind the card, under the texts and buttons.

#include <array>
#include <functional>
#include <string_view>

#include "base/window_pattern.h"
#include "engine/audio_clip.h"
#include "engine/geometry.h"
#include "gameplay/play_partners.h"

namespace engine {
class Button;
class GroupAlpha;
class Image;
class LayoutFields;
class Text;
}  // namespace engine

class TStar_Score_Window : public TWindow<TStar_Score_Window> {
 public:
  static constexpr std::string_view Window_Name = "Star_Score_Window";
  static constexpr std::string_view Resource_Path = "Window/Star_Score_Window";

  void Configure(const engine::LayoutFields& fields) override;
  void Show(int _level, int _star, float _play_time, int _old_stars, std::function<void()> _back_callback,
            std::function<void()> _retry_callback, std::function<void()> _next_callback);
  void Show(TPlay_Result result);
  void Hide();

  // What the last Show submitted, and whether the server has answered it.
  int Game_State() const { return FGame_State; }
  int Level() const { return FLevel; }
  int Star() const { return FStar; }
  float Play_Time() const { return FPlay_Time; }
  bool Acknowledged() const { return FAcknowledged; }
  bool Buttons_Shown() const;
  int Old_Stars() const { return FOld_Stars; }
  int New_Star() const { return FNew_Star; }
  // The confetti over the backdrop, behind the card (shown once the stars are in).
  void Display_Confetti(bool on);
  // Whether an interstitial was asked for since the last Show.
  bool Interstitial_Asked() const { return FInterstitial_Asked; }

  engine::Button *Back_Button = nullptr, *Retry_Button = nullptr, *Next_Button = nullptr;
  engine::Text *Back_Button_Text = nullptr, *Retry_Button_Text = nullptr, *Next_Button_Text = nullptr;
  std::array<engine::Image*, 3> Star_Image_ary{};
  std::array<float, 3> Star_Time_ary{}, Star_Delay_Time_ary{};
  engine::Text *Old_Stars_Text = nullptr, *Rank_Image_Text = nullptr, *Play_Time_Text = nullptr;
  engine::Text *Play_Win_Text0 = nullptr, *Play_Win_Text1 = nullptr;
  engine::Image *SpeedLine_Image = nullptr, *Waiting_Image = nullptr;
  engine::Text* Waiting_Image_Text = nullptr;
  engine::AudioClipRef Star_AudioClip, Winner_AudioClip;

 protected:
  void Setup(TSetup& s) override;
  void OnFirstFrame() override;
  void OnFrame() override;
  bool OnBack() override;
  void OnDestroy() override;
  void OnDeactivate() override;

 private:
  void On_Reply();
  void Stars_Frame(float dt);
  engine::RectTransform* FSelf_Rect = nullptr;
  engine::GroupAlpha* FGroup = nullptr;
  engine::GameObject* FConfetti = nullptr;
  std::function<void()> FBack_callback, FRetry_callback, FNext_callback;
  bool FDisp_Star_Flag = false;
  float FButton_Delay_Time = 0, FAdmob_Delay_Time = 0;
  float FColor_Time0 = 1, FColor_Time1 = 0;
  int FNew_Star = 0, FOld_Stars = 0;
  int FLevel = 0, FStar = 0, FGame_State = 0;
  float FPlay_Time = 0;
  // The result line as designed (a win), and in a warm red for a lost challenge.
  engine::Color FWin_Color, FLost_Color{0.78f, 0.24f, 0.16f, 1};
  bool FWaiting = false, FAcknowledged = false, FInterstitial_Asked = false, FHiding = false;
  bool FOffline = false;  // the link is lost: the upload notice is not shown
};
