/*
 * Fills a pause panel with the current and best times and stars, and stops the game clock while it
 * is up. Show stores the three callbacks and holds time; a button press releases time, runs its
 * callback and hides the panel. Every way out goes through Hold_Time, which may be called
 * repeatedly.
 */
#include "gameplay/pause_game_window.h"

#include <cmath>

#include "base/helper_audio.h"
#include "base/helper_scene.h"
#include "base/helper_settings.h"
#include "base/text_datas.h"
#include "engine/button.h"
#include "engine/engine.h"
#include "engine/image.h"
#include "engine/layout_fields.h"
#include "engine/rect_transform.h"
#include "engine/text.h"
#include "gameplay/fx_camera.h"
#include "gameplay/play_game_window.h"
#include "net/level_datas.h"

namespace {
// Mirrors FHolding so that the static Holds_Time can answer without an instance.
bool g_holding = false;
}

void TPause_Game_Window::Configure(const engine::LayoutFields& f) { Show_AudioClip = f.Clip("Show_AudioClip"); }

void TPause_Game_Window::Setup(TSetup& s) {
  Back_Button = s.Child<engine::Button>("Back_Button");
  Continue_Button = s.Child<engine::Button>("Continue_Button");
  Retry_Button = s.Child<engine::Button>("Retry_Button");
  Back_Button_Text = s.Child<engine::Text>("Back_Button_Text");
  Continue_Button_Text = s.Child<engine::Text>("Continue_Button_Text");
  Retry_Button_Text = s.Child<engine::Text>("Retry_Button_Text");
  Play_Time_Label_Text = s.Child<engine::Text>("Play_Time_Label_Text");
  Play_Time_Text = s.Child<engine::Text>("Play_Time_Text");
  You_Time_Label_Text = s.Child<engine::Text>("You_Time_Label_Text");
  You_Time_Text = s.Child<engine::Text>("You_Time_Text");
  for (int i = 0; i < 3; ++i) {
    StarA_ary[static_cast<size_t>(i)] = s.Child<engine::Image>("StarA_" + std::to_string(i));
    StarB_ary[static_cast<size_t>(i)] = s.Child<engine::Image>("StarB_" + std::to_string(i));
  }
  // Each button runs its action, then closes the window.
  auto press = [this](std::function<void()> TPause_Game_Window::*callback) {
    // Captures which member to call, not its value: Show fills the callbacks after Setup has run,
    // and again at each opening.
    return [this, callback] {
      // Time runs again before the action, so that what it starts (a fade) moves.
      Hold_Time(false);
      // Calls a copy, so the action may replace the stored callback while it runs; an empty one is
      // skipped.
      if (auto call = this->*callback) call();
      Hide();
    };
  };
  Back_Button->AddClickListener(press(&TPause_Game_Window::FBack_callback));
  Retry_Button->AddClickListener(press(&TPause_Game_Window::FRetry_callback));
  Continue_Button->AddClickListener(press(&TPause_Game_Window::FContinue_callback));
}

// Minutes, seconds and smaller hundredths, cut off rather than rounded: 83.5 gives 01:23 and .50.
// Minutes run past 59, as there is no hours field.
std::string TPause_Game_Window::Print_Timer(float _time) {
  const int s = static_cast<int>(_time);
  const int c = static_cast<int>(std::fmod(_time * 100, 100.0f));
  char out[64];
  std::snprintf(out, sizeof out, "%02d:%02d<size=24>.%02d</size>", s / 60, s % 60, c);
  return out;
}

void TPause_Game_Window::Show(std::function<void()> _back_callback, std::function<void()> _retry_callback,
                              std::function<void()> _continue_callback) {
  if (!Prepare()) return;
  auto& texts = TText_Datas::Instance();
  Back_Button_Text->SetText(texts.Get_Menu_Text(9));
  Retry_Button_Text->SetText(texts.Get_Menu_Text(10));
  Continue_Button_Text->SetText(texts.Get_Menu_Text(11));
  Play_Time_Label_Text->SetText(texts.Get_Menu_Text(12));
  You_Time_Label_Text->SetText(texts.Get_Menu_Text(13));
  TPlay_Game_Window* window = TPlay_Game_Window::Instance();
  Play_Time_Text->SetText(Print_Timer(window ? window->Play_Time() : 0));
  const auto record = TLevel_Datas::Instance().Get_Level_Data(window ? window->Level : 0);
  const float best = record ? record->Play_Time : 0;
  // A best time of 0 stands for no time yet, with or without a record, and shows a text instead.
  You_Time_Text->SetText(best != 0 ? Print_Timer(best) : texts.Get_Menu_Text(14));
  for (int i = 0; i < 3; ++i) {
    StarA_ary[static_cast<size_t>(i)]->Object().SetActive(window && window->Is_Display_Star(i));
    // A record with Star = 2 lights images 0 and 1; without a record all three stay off.
    StarB_ary[static_cast<size_t>(i)]->Object().SetActive(record && i < record->Star);
  }
  FBack_callback = std::move(_back_callback);
  FRetry_callback = std::move(_retry_callback);
  FContinue_callback = std::move(_continue_callback);
  Object().Rect().Stretch({0, 0}, {0, 0});
  THelper::PlaySound(Show_AudioClip);
  Object().BringToFront();
  Object().SetActive(true);
  Hold_Time(true);
}

void TPause_Game_Window::Hide() {
  Hold_Time(false);
  Object().SetActive(false);
}

bool TPause_Game_Window::Holds_Time() { return g_holding; }

void TPause_Game_Window::Hold_Time(bool hold) {
  // A second hold would otherwise save the scale of 0 as the one to restore, and the release would
  // leave the game frozen.
  if (hold == FHolding) return;
  engine::Clock& clock = engine::Engine::Current().Time();
  if (hold) {
    FTime_Scale = clock.time_scale;
    clock.time_scale = 0;
  } else {
    // Puts back the scale found when the hold began, which need not be 1.
    clock.time_scale = FTime_Scale;
  }
  FHolding = g_holding = hold;
  if (TFX_Camera* fx = TFX_Camera::Instance()) fx->Hold(hold);
}

// Switched off from outside (the title flow's Off): time must not stay held.
void TPause_Game_Window::OnDeactivate() { Hold_Time(false); }
// The clock belongs to the engine, so a window destroyed while holding must give it back.
void TPause_Game_Window::OnDestroy() { Hold_Time(false); }

// Back acts as a click on Continue, taking the same release, callback and hide path; it returns
// true even when the window isn't ready.
bool TPause_Game_Window::OnBack() {
  if (Ready()) Continue_Button->Click();
  return true;
}
