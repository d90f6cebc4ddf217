#pragma once
// TPause_Game_Window: opened from the play window's pause button. It shows this play's
// time, the best time for the level, the stars still held and those earned before, and
// offers Back, Retry and Continue. While it is on screen the game stands still: the play
// clock and the challenger's replay (the play window is not in front), and every timed
// action, tween, delayed call and music fade (game time is held at scale 0 until the
// window goes); Continue picks up exactly where the game stopped.

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "base/window_pattern.h"
#include "engine/audio_clip.h"

namespace engine {
class Button;
class Image;
class LayoutFields;
class Text;
}  // namespace engine

class TPause_Game_Window : public TWindow<TPause_Game_Window> {
 public:
  static constexpr std::string_view Window_Name = "Pause_Game_Window";
  static constexpr std::string_view Resource_Path = "Window/Pause_Game_Window";

  void Configure(const engine::LayoutFields& fields) override;
  void Show(std::function<void()> _back_callback, std::function<void()> _retry_callback,
            std::function<void()> _continue_callback);
  void Hide();
  static std::string Print_Timer(float _time);
  // Game time stands still while the window is on screen.
  static bool Holds_Time();

  engine::Button *Back_Button = nullptr, *Continue_Button = nullptr, *Retry_Button = nullptr;
  engine::Text *Back_Button_Text = nullptr, *Continue_Button_Text = nullptr, *Retry_Button_Text = nullptr;
  engine::Text *Play_Time_Label_Text = nullptr, *Play_Time_Text = nullptr;
  engine::Text *You_Time_Label_Text = nullptr, *You_Time_Text = nullptr;
  std::array<engine::Image*, 3> StarA_ary{}, StarB_ary{};
  engine::AudioClipRef Show_AudioClip;

 protected:
  void Setup(TSetup& s) override;
  bool OnBack() override;
  void OnDeactivate() override;
  void OnDestroy() override;

 private:
  void Hold_Time(bool hold);
  std::function<void()> FBack_callback, FRetry_callback, FContinue_callback;
  bool FHolding = false;
  float FTime_Scale = 1;
};
