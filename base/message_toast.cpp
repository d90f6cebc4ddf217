// TMessage_Toast: its state machine and motion.

#include "base/message_toast.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "base/helper_audio.h"
#include "common/state_reset.h"
#include "engine/button.h"
#include "engine/easing.h"
#include "engine/input_field.h"

// Runs one toast as a small state machine that the frame callback drives. A request either starts
// the toast at once or joins a static queue; starting it picks a resting point clear of the front
// window's input fields and schedules the drop-in. Each frame counts down the delay before the
// next state, enters that state when due, then moves, scales and fades the toast while a motion is
// running. Leaving the last state hides the object, runs the finish callback and starts the next
// queued toast, unless the callback has already shown one.
void TMessage_Toast::Configure(const engine::LayoutFields& fields) {
  Show_audioClip = fields.Clip("Show_audioClip");
}

void TMessage_Toast::Setup(TSetup& s) {
  engine::GameObject* self = &Object();
  FSelf_Rect = &self->Rect();
  FSelf_Image = self->GetComponent<engine::Image>();
  // Taken before any fade touches the image, so that FaderColor can rebuild the colour from it.
  if (FSelf_Image) FDefault_Color = FSelf_Image->color;
  Message_Text = s.Child<engine::Text>("Message_Text");
  FText_ary = self->GetComponentsInChildren<engine::Text>(true);
  FImage_ary = self->GetComponentsInChildren<engine::Image>(true);
}

void TMessage_Toast::OnFirstFrame() {
  FScreen_Rate = static_cast<float>(engine::Engine::Current().ScreenHeight()) / 1280.0f;
}

// The queue is a static member and outlives any one toast, so the function that empties it is held
// here and not by an instance.
const quellor::StateReset kMessage_Toast_Reset("TMessage_Toast", [] { TMessage_Toast::Reset(); });

// The finish callbacks of toasts still waiting are dropped without being run.
void TMessage_Toast::OnDestroy() {
  // Queued toasts belong to the scene that asked for them.
  FToast_Queue.clear();
}

// On a screen 1280 high the rate is 1 and the point lies at 640 + 240 = 880.
engine::Vec2 TMessage_Toast::Start_Point() const {
  const int half_height = engine::Engine::Current().ScreenHeight() / 2;
  return {0, FScreen_Rate * static_cast<float>(half_height) + 240};
}

// Measures the toast as if it lay at the centre, then tries a handful of vertical shifts. With no
// parent, no shown sibling or no field in its way it stays at the centre, even over words or
// buttons.
engine::Vec2 TMessage_Toast::Clear_Rest_Point() {
  const engine::Vec2 centre{0, 0};
  engine::GameObject* parent = Object().Parent();
  if (!parent) return centre;
  // The front window: the last shown sibling before the toast.
  engine::GameObject* front = nullptr;
  for (size_t i = parent->ChildCount(); i-- > 0;) {
    engine::GameObject* o = parent->Child(i);
    if (o != &Object() && o->ActiveSelf()) {
      front = o;
      break;
    }
  }
  if (!front) return centre;
  // The toast is moved to the centre at scale 1 only to be measured; an earlier fly-out can have
  // left it elsewhere at up to double size. Both values are put back below.
  const engine::Vec2 kept_position = FSelf_Rect->anchored_position;
  const engine::Vec3 kept_scale = FSelf_Rect->scale;
  FSelf_Rect->anchored_position = centre;
  FSelf_Rect->scale = {1, 1, 1};
  const engine::Bounds toast = FSelf_Rect->WorldRect();
  const float units = FSelf_Rect->WorldScale().y;  // root units per unit of the toast's parent
  FSelf_Rect->anchored_position = kept_position;
  FSelf_Rect->scale = kept_scale;

  // The heights the toast must not cover (a little room around each field it overlaps
  // sideways), and the words and buttons it would rather not cover, in root units.
  constexpr float kGap = 12;
  using Span = std::pair<float, float>;
  std::vector<Span> fields, words;
  auto overlaps_sideways = [&](const engine::Bounds& b) { return b.max.x > toast.min.x && b.min.x < toast.max.x; };
  for (engine::InputField* field : front->GetComponentsInChildren<engine::InputField>()) {
    const engine::Bounds f = field->Object().Rect().WorldRect();
    if (overlaps_sideways(f)) fields.emplace_back(f.min.y - kGap, f.max.y + kGap);
  }
  if (fields.empty()) return centre;
  for (engine::Text* text : front->GetComponentsInChildren<engine::Text>()) {
    const engine::Bounds b = text->Object().Rect().WorldRect();
    if (!text->ShownText().empty() && overlaps_sideways(b)) words.emplace_back(b.min.y, b.max.y);
  }
  for (engine::Button* button : front->GetComponentsInChildren<engine::Button>()) {
    const engine::Bounds b = button->Object().Rect().WorldRect();
    if (overlaps_sideways(b)) words.emplace_back(b.min.y, b.max.y);
  }
  const engine::Bounds room = front->Rect().WorldRect();
  // Total height the toast shares with the spans once shifted by dy. Spans it misses would give a
  // negative overlap, hence the floor of 0.
  auto covered = [&](const std::vector<Span>& spans, float dy) {
    float sum = 0;
    for (const auto& [bottom, top] : spans)
      sum += std::max(0.0f, std::min(top, toast.max.y + dy) - std::max(bottom, toast.min.y + dy));
    return sum;
  };
  // The centre, then flush with the window's top and bottom. A toast from -60 to 60 and a field
  // span from -12 to 62 add -72 (just below) and 122 (just above).
  std::vector<float> candidates = {0, room.max.y - toast.max.y, room.min.y - toast.min.y};
  for (const std::vector<Span>* spans : {&fields, &words})
    for (const auto& [bottom, top] : *spans) {
      candidates.push_back(bottom - toast.max.y);  // just below it
      candidates.push_back(top - toast.min.y);     // just above it
    }
  // Clear of every field and inside the window; then as few words covered as can be,
  // then as near the centre.
  std::optional<float> best;
  float best_words = 0;
  for (float dy : candidates) {
    if (toast.min.y + dy < room.min.y - 0.5f || toast.max.y + dy > room.max.y + 0.5f) continue;
    if (covered(fields, dy) > 0) continue;
    const float w = covered(words, dy);
    // Word cover within half a unit counts as equal, and then the smaller shift wins: -72 beats
    // 122.
    if (!best || w < best_words - 0.5f || (w < best_words + 0.5f && std::abs(dy) < std::abs(*best))) {
      best = dy;
      best_words = w;
    }
  }
  // Nowhere clear (a window full of fields): the centre, as before.
  if (!best || units <= 0) return centre;
  // The shift was found in root units, but anchored_position is in the parent's: 122 at a scale of
  // 2 becomes 61.
  return {0, *best / units};
}

void TMessage_Toast::Add_Toast(const std::string& _str, TAction _finish_callback, float _display_time) {
  TMessage_Toast* toast = Instance();
  if (!toast) return;
  if (!Is_Active()) {
    toast->Show(_str, std::move(_finish_callback), _display_time);
    return;
  }
  FToast_Queue.push_back(TToast_Data{_str, std::move(_finish_callback), _display_time});
}

void TMessage_Toast::Show(const std::string& _str, TAction _finish_callback, float _display_time) {
  if (Object().ActiveSelf() && Ready()) {
    Add_Toast(_str, std::move(_finish_callback), _display_time);
    return;
  }
  // Nothing has changed up to here, so a failed Prepare leaves the music playing and the callback
  // unstored.
  if (!Prepare()) return;
  FFinish_callback = std::move(_finish_callback);
  THelper::PauseMusic();
  Message_Text->SetText(_str);
  THelper::PlaySound(Show_audioClip);
  Object().BringToFront();
  FRest_Point = Clear_Rest_Point();
  FSelf_Rect->anchored_position = Start_Point();
  // With no delay, the next OnFrame enters DisplayIn. Alpha goes to 0 before the object is
  // switched on, so it can't flash up in full.
  FGameState = TGameState::None;
  FNext_GameState = TGameState::DisplayIn;
  FNext_Delay = 0;
  FaderColor(0);
  Object().SetActive(true);
}

void TMessage_Toast::Hiden() {
  Object().SetActive(false);
  // The callback may show another toast, which stores its own callback. Hiding first lets that
  // toast start at once, and emptying the member first keeps the new callback from being wiped.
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
      FDisplay_Time = 1;
      break;
    case TGameState::Display:
      FNext_GameState = TGameState::DisplayOut;
      FNext_Delay = 3;
      break;
    case TGameState::Hiden: {
      // Must come before Hiden: a toast shown by the finish callback pauses the music again, and
      // resuming afterwards would undo that.
      THelper::UnpauseMusic();
      Hiden();
      // If the callback has shown a toast, the queue waits until that one ends.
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
  // The frame that uses up the delay also enters the state: 3 s at 0.5 s a frame starts the
  // fly-out on the sixth frame, which already moves it.
  if (FNext_Delay > 0) {
    FNext_Delay -= dt;
    if (FNext_Delay > 0) run_state = false;
    else FNext_Delay = 0;
  }
  if (run_state && FNext_GameState != TGameState::None) {
    FGameState = FNext_GameState;
    FNext_GameState = TGameState::None;
    Enter_State();
    // If a following toast was shown instead, Show has set the state to None, so the motion below
    // is skipped until the next frame.
    if (!Object().ActiveSelf()) return;
  }

  const bool in = FGameState == TGameState::DisplayIn;
  if ((in || FGameState == TGameState::DisplayOut) && FDisplay_Time > 0) {
    FDisplay_Time = std::max(0.0f, FDisplay_Time - dt);
    // A motion lasts 1 s, so the time gone is also the progress from 0 to 1.
    const float p = 1 - FDisplay_Time;
    const engine::Vec2 start = Start_Point(), rest = FRest_Point;
    if (in) {
      // OutBack runs past 1 before settling; the clamp stops the toast at its resting point
      // instead. A quarter of the way in, scale is 1.75 and alpha 0.25.
      const float k = engine::Clamp01(engine::Evaluate(engine::Ease::OutBack, p));
      FSelf_Rect->anchored_position = engine::Lerp(start, rest, k);
      const float s = 2 - p;
      FSelf_Rect->scale = {s, s, 1};
      FaderColor(p);
    } else {
      // InBack first dips below 0, so the clamp holds the toast at rest for a moment while it
      // already grows and fades.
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
