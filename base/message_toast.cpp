// TMessage_Toast: its state machine and motion.

#include "base/message_toast.h"

#include <algorithm>

#include "base/helper_audio.h"
#include "common/state_reset.h"
#include "engine/easing.h"

// Runs one toast at a time through a small state machine. Show places the toast above the screen,
// transparent, and leaves DisplayIn as the pending state; OnFrame waits out the pending delay,
// lets Enter_State set up the state, and moves, scales and fades the toast during the two slides.
// The end of a slide names the next state in turn. Leaving runs the finish callback and then shows
// the next toast from the static queue, which Add_Toast fills while a toast is active.
void TMessage_Toast::Configure(const engine::LayoutFields& fields) {
  Show_audioClip = fields.Clip("Show_audioClip");
}

void TMessage_Toast::Setup(TSetup& s) {
  engine::GameObject* self = &Object();
  FSelf_Rect = &self->Rect();
  FSelf_Image = self->GetComponent<engine::Image>();
  // Kept because FaderColor rebuilds the toast's own image colour from it with a new alpha.
  if (FSelf_Image) FDefault_Color = FSelf_Image->color;
  Message_Text = s.Child<engine::Text>("Message_Text");
  FText_ary = self->GetComponentsInChildren<engine::Text>(true);
  FImage_ary = self->GetComponentsInChildren<engine::Image>(true);
}

void TMessage_Toast::OnFirstFrame() {
  // A screen 1920 high gives a rate of 1.5.
  FScreen_Rate = static_cast<float>(engine::Engine::Current().ScreenHeight()) / 1280.0f;
}

const quellor::StateReset kMessage_Toast_Reset("TMessage_Toast", [] { TMessage_Toast::Reset(); });

void TMessage_Toast::OnDestroy() {
  // Queued toasts belong to the scene that asked for them.
  FToast_Queue.clear();
}

engine::Vec2 TMessage_Toast::Start_Point() const {
  const int half_height = engine::Engine::Current().ScreenHeight() / 2;
  // At a height of 1280 the rate is 1 and the point lies at 1 * 640 + 240 = 880; at 1920 it is 1.5
  // * 960 + 240 = 1680.
  return {0, FScreen_Rate * static_cast<float>(half_height) + 240};
}

void TMessage_Toast::Add_Toast(const std::string& _str, TAction _finish_callback, float _display_time) {
  // Instance comes before Is_Active because it may find or build the window that Is_Active looks
  // at. Without a window the request is dropped and its callback does not run.
  TMessage_Toast* toast = Instance();
  if (!toast) return;
  if (!Is_Active()) {
    toast->Show(_str, std::move(_finish_callback), _display_time);
    return;
  }
  FToast_Queue.push_back(TToast_Data{_str, std::move(_finish_callback), _display_time});
}

void TMessage_Toast::Show(const std::string& _str, TAction _finish_callback, float _display_time) {
  // A busy toast passes the request to the queue. The two methods do not call each other in
  // circles, as Add_Toast comes back here only when the toast is off.
  if (Object().ActiveSelf() && Ready()) {
    Add_Toast(_str, std::move(_finish_callback), _display_time);
    return;
  }
  // On a toast that was never created this runs Setup, which finds the text and images used below.
  if (!Prepare()) return;
  FFinish_callback = std::move(_finish_callback);
  THelper::PauseMusic();
  Message_Text->SetText(_str);
  THelper::PlaySound(Show_audioClip);
  FSelf_Rect->anchored_position = Start_Point();
  Object().BringToFront();
  FGameState = TGameState::None;
  FNext_GameState = TGameState::DisplayIn;
  FNext_Delay = 0;
  // Made transparent and moved to its start before it is switched on, so it does not flash up at
  // its old place.
  FaderColor(0);
  Object().SetActive(true);
}

void TMessage_Toast::Hiden() {
  Object().SetActive(false);
  // The object is already off and the field is emptied before the call, so the callback may show
  // another toast at once, and the callback of that toast is not wiped out afterwards.
  TAction callback = std::move(FFinish_callback);
  FFinish_callback = nullptr;
  Run_Action(callback);
}

void TMessage_Toast::FaderColor(float _t) {
  for (engine::Text* text : FText_ary) text->color.a = _t;
  for (engine::Image* image : FImage_ary) image->color.a = _t;
  if (FSelf_Image) FSelf_Image->color = FDefault_Color.WithAlpha(_t);
}

void TMessage_Toast::Enter_State() {
  switch (FGameState) {
    case TGameState::DisplayIn:
    case TGameState::DisplayOut:
      // Seconds left of the slide; OnFrame counts them down to 0.
      FDisplay_Time = 1;
      break;
    case TGameState::Display:
      FNext_GameState = TGameState::DisplayOut;
      FNext_Delay = 3;
      break;
    case TGameState::Hiden: {
      THelper::UnpauseMusic();
      Hiden();
      // The finish callback may have put up a toast of its own; the queue then waits until that
      // one has left.
      if (!FToast_Queue.empty() && !Object().ActiveSelf()) {
        TToast_Data next = std::move(FToast_Queue.front());
        FToast_Queue.pop_front();
        Show(next.Message, std::move(next.Finish_callback), next.Display_time);
      }
      break;
    }
    case TGameState::None:
      break;
  }
}

void TMessage_Toast::OnFrame() {
  if (!Ready()) return;
  const float dt = engine::Time().frame_time;
  bool run_state = true;
  // The frame that uses up the delay also enters the pending state.
  if (FNext_Delay > 0) {
    FNext_Delay -= dt;
    if (FNext_Delay > 0) run_state = false;
    else FNext_Delay = 0;
  }
  if (run_state && FNext_GameState != TGameState::None) {
    FGameState = FNext_GameState;
    FNext_GameState = TGameState::None;
    Enter_State();
    // The toast has left and nothing followed. If a queued one did follow, Show has set the state
    // to None, so the slide below is skipped until the next frame.
    if (!Object().ActiveSelf()) return;
  }

  const bool in = FGameState == TGameState::DisplayIn;
  if ((in || FGameState == TGameState::DisplayOut) && FDisplay_Time > 0) {
    FDisplay_Time = std::max(0.0f, FDisplay_Time - dt);
    // Progress from 0 to 1. A first frame of 0.25 s leaves 0.75, so p is 0.25, and a toast coming
    // in has scale 1.75 and alpha 0.25.
    const float p = 1 - FDisplay_Time;
    const engine::Vec2 start = Start_Point(), rest{0, 0};
    if (in) {
      // OutBack overshoots 1 before it settles; the clamp stops the toast at its resting point
      // instead of letting it go past.
      const float k = engine::Clamp01(engine::Evaluate(engine::Ease::OutBack, p));
      FSelf_Rect->anchored_position = engine::Lerp(start, rest, k);
      const float s = 2 - p;
      FSelf_Rect->scale = {s, s, 1};
      FaderColor(p);
    } else {
      // InBack first dips below 0; clamped, the toast holds still at rest before it flies off.
      const float k = engine::Clamp01(engine::Evaluate(engine::Ease::InBack, p));
      FSelf_Rect->anchored_position = engine::Lerp(rest, start, k);
      const float s = 1 + p;
      FSelf_Rect->scale = {s, s, 1};
      FaderColor(1 - p);
    }
    if (FDisplay_Time <= 0) {
      FNext_GameState = in ? TGameState::Display : TGameState::Hiden;
      FNext_Delay = 0;
    }
  }
}
