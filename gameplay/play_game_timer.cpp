// The play window's clock, time budget and stars, the power-ups and their costs, the
// too-few-points question, the bomber's targets and shake, and the tutorial hand.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/helper_ads.h"
#include "base/helper_audio.h"
#include "base/helper_scene.h"
#include "base/helper_settings.h"
#include "base/message_window.h"
#include "base/text_datas.h"
#include "common/debug_log.h"
#include "common/random_source.h"
#include "core/play_rules.h"
#include "core/zuvo.h"
#include "core/zuvo_data.h"
#include "engine/button.h"
#include "engine/easing.h"
#include "engine/engine.h"
#include "engine/graphic_effect.h"
#include "engine/image.h"
#include "engine/rect_transform.h"
#include "engine/text.h"
#include "engine/tween_runner.h"
#include "gameplay/pa_image.h"
#include "gameplay/pa_ptr_image.h"
#include "gameplay/play_game_window.h"
#include "net/title_client.h"
#include "net/user.h"

using TGameState = TPlay_Game_Window::TGameState;

namespace {
int Hints() { return TUsers::Instance().Hints; }
}  // namespace

// Both budget fields start equal, which reads as a full budget: FPlay_Star_Time0 stays as the
// divisor while FPlay_Star_Time1 runs down. The budget follows the size of Pa_ary, so the board's
// data must be in TZuvo before this is called. The bar starts empty because Update_TimeBar_In
// fills it during the intro.
void TPlay_Game_Window::Reset_Timer() {
  FPlay_Time = 0;
  FPlay_Star_Time0 = FPlay_Star_Time1 = TimeBudget(TZuvo::Instance().Pa_ary.size());
  Time_Bar_Image->fill_amount = 0;
  for (int i = 0; i < 3; ++i) Display_Star(i, 0, 0);
}

namespace {
constexpr int kTime_Given_Text = 131;  // "+{0} s"
constexpr int kTime_Taken_Text = 132;  // "-{0} s"
}  // namespace

// Returns the difference between the stored values, not _v, so that the note shown to the player
// tells what really happened to the budget.
float TPlay_Game_Window::Add_Play_Time1(float _v) {
  const float before = FPlay_Star_Time1;
  FPlay_Star_Time1 = TimeLeftAfter(FPlay_Star_Time1, _v, FPlay_Star_Time0);
  return FPlay_Star_Time1 - before;
}

// The seconds are rounded first, and a change that rounds to nothing gets no note: 0.4 shows
// nothing, 2.6 shows 3. The sign picks the text and the colour.
void TPlay_Game_Window::Show_Time_Change(float _seconds, engine::Vec3 _at) {
  const int whole = static_cast<int>(std::lround(std::abs(_seconds)));
  if (whole == 0 || !FBoard_Overlay) return;
  auto& texts = TText_Datas::Instance();
  engine::GameObject& note = engine::Scene().CreateObject("Time_Change_Text", FBoard_Overlay);
  note.Rect().size_delta = {240, 70};
  note.Rect().SetWorldPosition(_at);
  auto& text = note.AddComponent<engine::Text>();
  text.rich_text = false;
  text.wrap = false;
  text.font_size = 44;
  text.SetText(TText_Datas::Format(texts.Get_Menu_Text(_seconds > 0 ? kTime_Given_Text : kTime_Taken_Text),
                                   {std::to_string(whole)}));
  text.color = _seconds > 0 ? engine::Color{0.55f, 1, 0.5f, 1} : engine::Color{1, 0.42f, 0.36f, 1};
  auto& outline = note.AddComponent<engine::Outline>();
  outline.effect_color = {0.12f, 0.06f, 0.02f, 0.9f};
  outline.effect_distance = {2, -2};
  // Read after SetWorldPosition, so the rise starts where the note was placed. The move takes 1 s
  // and the fade covers its second half, 0.5 s of delay and 0.5 s of fading, so both end together.
  const engine::Vec2 start = note.Rect().anchored_position;
  engine::Tweens().Move(note, start + engine::Vec2{0, 70}, 1.0f).SetEase(engine::Ease::OutCubic);
  engine::Ref<engine::GameObject> self(&note);
  engine::Tweens().Fade(note, 0, 0.5f).SetDelay(0.5f).OnComplete([self] {
    if (auto* o = self.Get()) o->Destroy();
  });
}

// A star on its way out already counts as gone and one on its way in as shown, though both objects
// are active. Without this the clock would start the same star's animation again on the following
// frames.
bool TPlay_Game_Window::Is_Display_Star(int _idx) const {
  const bool shown = Star_Image_ary[_idx]->Object().ActiveSelf();
  return Star_Dir_ary[_idx] == 1 || (Star_Dir_ary[_idx] == 0 && shown);
}

// Counts active objects, so a star still shrinking is included until Stars_Frame switches it off.
// The waits between the cleared board's states are longer than that half second, so the result
// gets the settled number.
int TPlay_Game_Window::Star() const {
  int n = 0;
  for (int i = 0; i < 3; ++i) n += Star_Image_ary[i]->Object().ActiveSelf() ? 1 : 0;
  return n;
}

// A _flag of 1 brings the star in, -1 sends it out, and other values hide it at once without
// animation. The sound plays here only when there is no delay; otherwise Stars_Frame plays it when
// the delay runs out.
void TPlay_Game_Window::Display_Star(int _idx, int _flag, float _delay) {
  engine::GameObject& star = Star_Image_ary[_idx]->Object();
  const TPlay_Clips& clips = Partners().Clips();
  if (_flag == 1 || _flag == -1) {
    // The scale is set now because Stars_Frame leaves it alone during the delay; an arriving star
    // would otherwise stand there at its old size until its turn.
    star.Rect().scale = _flag == 1 ? engine::Vec3{0, 0, 1} : engine::Vec3{1, 1, 1};
    star.SetActive(true);
    Star_Dir_ary[_idx] = _flag;
    Star_Time_ary[_idx] = 0.5f;
    Star_Delay_Time_ary[_idx] = _delay;
    if (_delay == 0) Sound(_flag == 1 ? clips.StarIn_AudioClip : clips.StarOut_AudioClip);
  } else {
    star.SetActive(false);
    Star_Dir_ary[_idx] = 0;
    Star_Time_ary[_idx] = 0;
    Star_Delay_Time_ary[_idx] = 0;
  }
}

// Runs from OnFrame in whatever state the game is, so a star that began to fall just before a link
// or a power-up still finishes.
void TPlay_Game_Window::Stars_Frame() {
  const float dt = engine::Time().frame_time;
  const TPlay_Clips& clips = Partners().Clips();
  for (int i = 0; i < 3; ++i) {
    if (Star_Dir_ary[i] == 0 || Star_Time_ary[i] == 0) continue;
    if (Star_Delay_Time_ary[i] > 0) {
      Star_Delay_Time_ary[i] = std::max(0.0f, Star_Delay_Time_ary[i] - dt);
      if (Star_Delay_Time_ary[i] == 0) Sound(Star_Dir_ary[i] < 0 ? clips.StarOut_AudioClip : clips.StarIn_AudioClip);
      continue;
    }
    Star_Time_ary[i] = std::max(0.0f, Star_Time_ary[i] - dt);
    // Turns the half second left into progress from 0 to 1: 0.5 s left gives 0, 0.25 s gives 0.5,
    // and 0 gives 1.
    const float v = 1 - 2 * Star_Time_ary[i];
    const float s = Star_Dir_ary[i] < 0 ? engine::EaseValue(engine::Ease::InElastic, 1, 0, v)
                                        : engine::EaseValue(engine::Ease::OutElastic, 0, 1, v);
    Star_Image_ary[i]->Rect().scale = {s, s, 1};
    // The object goes off before the direction is cleared, since a direction of 0 makes
    // Is_Display_Star go by the active flag.
    if (Star_Time_ary[i] == 0) {
      if (Star_Dir_ary[i] < 0) Star_Image_ary[i]->Object().SetActive(false);
      Star_Dir_ary[i] = 0;
    }
  }
}

// Fills the bar in one second and keeps returning true once it is full. The else-if chain starts
// at most one star a frame, so even a long frame that jumps past both limits brings them in one
// after another.
bool TPlay_Game_Window::Update_TimeBar_In() {
  float fill = std::clamp(Time_Bar_Image->fill_amount + engine::Time().frame_time, 0.0f, 1.0f);
  Time_Bar_Image->fill_amount = fill;
  if (!Is_Display_Star(0) && fill > 0) Display_Star(0, 1, 0);
  else if (!Is_Display_Star(1) && fill >= StarLimit(1)) Display_Star(1, 1, 0);
  else if (!Is_Display_Star(2) && fill >= StarLimit(2)) Display_Star(2, 1, 0);
  if (fill >= 1) {
    Time_Bar_Image->fill_amount = 1;
    return true;
  }
  return false;
}

// Nothing runs while another window covers this one, so a pause stops both clocks. FPlay_Time only
// counts up and is what gets recorded; time given or taken by links changes the star budget alone.
// A longer bar does not bring back a fallen star, as stars come in only through Update_TimeBar_In.
void TPlay_Game_Window::Update_TimeBar_Run() {
  if (!Is_Front()) return;
  const float dt = engine::Time().frame_time;
  FPlay_Time += dt;
  FPlay_Star_Time1 = std::max(0.0f, FPlay_Star_Time1 - dt);
  // A budget of zero gives an empty bar instead of a division by zero.
  const float fill = FPlay_Star_Time0 > 0 ? std::clamp(FPlay_Star_Time1 / FPlay_Star_Time0, 0.0f, 1.0f) : 0.0f;
  Time_Bar_Image->fill_amount = fill;
  TZuvo_Data& record = TZuvo_Data::Instance1();
  // A negative answer means no star falls. The fall is recorded once, because Display_Star turns
  // the star's direction to -1 and Is_Display_Star then reports it as gone.
  const int falls = StarToFall({Is_Display_Star(0), Is_Display_Star(1), Is_Display_Star(2)}, fill);
  if (falls == 2) record.Add_FallStar2(FPlay_Time);
  if (falls == 1) record.Add_FallStar1(FPlay_Time);
  if (falls == 0) record.Add_FallStar0(FPlay_Time);
  if (falls >= 0) Display_Star(falls, -1, 0);
  Play_Time_Text->SetText(Print_Timer(FPlay_Time, 20, false));
}

// Minutes, seconds and smaller hundredths, all rounded down: 75.5 with font 20 gives 01:15
// followed by .50 in size 20. Negative times print as zero. With _run set, the colon gives way to
// a space for hundredths above 70, which makes it blink.
std::string TPlay_Game_Window::Print_Timer(float _time, int _font, bool _run) {
  const int s = static_cast<int>(std::floor(std::max(0.0f, _time)));
  const int c = static_cast<int>(std::floor(std::fmod(std::max(0.0f, _time) * 100, 100.0f)));
  char text[96];
  std::snprintf(text, sizeof text, _run && c > 70 ? "%02d %02d<size=%d>.%02d</size>" : "%02d:%02d<size=%d>.%02d</size>",
                s / 60, s % 60, _font, c);
  return text;
}

// The three buttons draw on one balance, so each shows how often it could be used: 23 points give
// 23, 4 and 2. The divisors must stay equal to the costs that Used_Shuffle and Used_Bomber pass to
// Spend.
void TPlay_Game_Window::Update_Hints_Button_Text() {
  const int hints = Hints();
  Hints_Button_Text->SetText(std::to_string(hints));
  Shuffle_Button_Text->SetText(std::to_string(hints / 5));
  Bomber_Button_Text->SetText(std::to_string(hints / 10));
  for (engine::Button* button : {Hints_Button, Shuffle_Button, Bomber_Button}) {
    engine::GameObject& o = button->Object();
    // A pop still running from the last update is stopped first, or two tweens would set the same
    // scale.
    engine::Tweens().Kill(o);
    o.Rect().scale = {1.5f, 1.5f, 1};
    engine::Tweens().Scale(o, {1, 1, 1}, 1).SetEase(engine::Ease::OutElastic);
  }
}

void TPlay_Game_Window::Too_Few_Points() {
  auto* message = TMessage_Window::Instance();
  if (!message) return;
  auto& texts = TText_Datas::Instance();
  message->Show(
      texts.Get_Menu_Text(26), texts.Get_Menu_Text(6),
      [this] {
        // The video can outlast the window, so the reward goes through a Ref that is tested when
        // the video ends.
        engine::Ref<TPlay_Game_Window> self(this);
        THelper::Reward_For_Video([self] {
          if (auto* window = self.Get()) window->Buy_Free_Hints_HandleShowResult(true);
        });
        if (auto* m = TMessage_Window::Instance()) m->Hide();
      },
      texts.Get_Menu_Text(7),
      [] {
        if (auto* m = TMessage_Window::Instance()) m->Hide();
      });
}

// Only sends the request; the button labels change when Ret_Buy_Item reaches the listener set in
// OnFirstFrame.
void TPlay_Game_Window::Buy_Free_Hints_HandleShowResult(bool finished) {
  if (finished) TTitle_Client::Instance().Req_Buy_Item("Free_Hints", 0);
}

void TPlay_Game_Window::Used_Hints() {
  if (Hints() < 1) {
    Too_Few_Points();
    return;
  }
  Clear_Selection();
  // The hint marks are left standing on purpose: the test of Pa_Ptr2 below uses them to refuse a
  // second payment while a hint is still on the board.
  Hide_Marks(false);
  if (Pa_Ptr2->Shown()) {
    quellor::DebugLog("Error!!");
    return;
  }
  // The point is spent only when a move exists; with none the board is dealt anew at no cost.
  if (Check_Can_Zuvo()) {
    TTitle_Client::Instance().Req_Use_Hint(1);
    Next(TGameState::Display_Hints0, 0);
  } else {
    Next(TGameState::Disp_Zuvo_NoMore0, 0);
  }
}

// The balance is tested before anything is touched, so a refusal leaves the selection and marks as
// they were. Hint marks go too, since the tiles they point at are about to move or vanish.
void TPlay_Game_Window::Spend(int _cost, TGameState _next) {
  if (Hints() < _cost) {
    Too_Few_Points();
    return;
  }
  Clear_Selection();
  Hide_Marks(true);
  TTitle_Client::Instance().Req_Use_Hint(_cost);
  Next(_next, 0);
}

void TPlay_Game_Window::Used_Shuffle() { Spend(5, TGameState::Display_Shuffle0); }

void TPlay_Game_Window::Used_Bomber() { Spend(10, TGameState::Display_Bomber0); }

// Draws a random standing tile and takes all tiles with its picture together, so the pictures that
// stay keep every one of their tiles. The list is then removed by Disp_Zuvo_OK1, just like a
// joined pair.
void TPlay_Game_Window::Choose_Bomber_Targets() {
  std::vector<TPa_Image*> left = Active_Tiles();
  FZuvo_OK_List.clear();
  RandomSource& random = RandomSource::Shared();
  while (!left.empty() && FZuvo_OK_List.size() != 6) {
    const engine::SpriteRef picture = left[static_cast<size_t>(random.NextBelow(static_cast<int>(left.size())))]
                                          ->Displayed_Sprite();
    // Walks backwards so that erasing an entry does not shift those still to be visited; the test
    // comes before the decrement, so index 0 is handled and the unsigned counter ends the loop
    // there.
    for (size_t k = left.size(); k-- > 0;) {
      if (left[k]->Displayed_Sprite() == picture) {
        FZuvo_OK_List.push_back(left[k]);
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
      }
    }
  }
  TPlay_Partners& partners = Partners();
  engine::Ref<TPlay_Game_Window> self(this);
  for (size_t j = 0; j < FZuvo_OK_List.size(); ++j) {
    TPa_Image* pa = FZuvo_OK_List[j];
    partners.Diplay_Aim(pa->Rect().WorldPosition(), 0.125f * static_cast<float>(j));
    // Each tile is hit 0.375 s after its own aim appears: the first aim comes at 0 and its hit at
    // 0.375 s, the second at 0.125 s and 0.5 s.
    engine::Tweens().DelayedCall(
        0.125f * static_cast<float>(j + 1) + 0.25f,
        [self, pa, j] {
          if (!self.Get()) return;
          if (j == 0) THelper::PlaySound(Partners().Clips().Warning_AudioClip);
          pa->BomberPa();
        },
        &Object());
  }
}

// The board and what is drawn over it move together; the strips and buttons stay.
void TPlay_Game_Window::Place_Board(engine::Vec2 position) {
  FGame_Content->Rect().anchored_position = position;
  FBoard_Overlay->Rect().anchored_position = position;
}

// The offset is random within 100 units times the seconds left, so the shake dies away: at 0.5 s
// left it reaches at most 50 either way. The frame that uses up the time puts the board back
// exactly. The time runs down under reduced motion too, because Disp_Zuvo_OK1 reads it.
void TPlay_Game_Window::Bomber_Shake_Frame() {
  if (FBomber_Time <= 0) return;
  FBomber_Time -= engine::Time().frame_time;
  if (FBomber_Time > 0 && !THelper::Reduce_Motion()) {
    RandomSource& random = RandomSource::Shared();
    const float t = FBomber_Time;
    Place_Board(FDefault_anchoredPosition +
                engine::Vec2{(random.NextUnit() * 2 - 1) * 100 * t, (random.NextUnit() * 2 - 1) * 100 * t});
  } else {
    Place_Board(FDefault_anchoredPosition);
  }
}

// With one tile selected the hand points at a partner for it; with none, at the first tile found
// that joins with another. If nothing joins, the hand stays hidden and Hand_Frame asks again on
// the next frame.
void TPlay_Game_Window::Display_Hand_Sprite() {
  if (FSelect_Pa_ImageA && FSelect_Pa_ImageB) return;
  const auto tiles = Active_Tiles();
  TZuvo& zuvo = TZuvo::Instance();
  auto joins = [&](TPa_Image* a, TPa_Image* b) {
    return a->Displayed_Sprite() == b->Displayed_Sprite() &&
           zuvo.Check_Can_LinkTo(a->Index_X, a->Index_Y, b->Index_X, b->Index_Y, FPa_Flag_ary, true);
  };
  TPa_Image* found = nullptr;
  for (size_t i = 0; i < tiles.size() && !found; ++i) {
    if (FSelect_Pa_ImageA) {
      if (tiles[i] != FSelect_Pa_ImageA && joins(FSelect_Pa_ImageA, tiles[i])) found = tiles[i];
      continue;
    }
    for (size_t j = i + 1; j < tiles.size(); ++j) {
      if (joins(tiles[i], tiles[j])) {
        found = tiles[i];
        break;
      }
    }
  }
  if (!found) return;
  // Copied as it is, which relies on the hand and the tiles measuring from the same origin.
  Hand_Image->Rect().anchored_position = found->Rect().anchored_position;
  Hand_Image->Object().SetActive(true);
  FDisplay_Hand_Time1 = FDisplay_Hand_Time0;
  FDisplay_Hand_FX = false;
}

// Works on level 1 only. Leaving Wait_Input hides the hand, and coming back starts a new delay. A
// tap that selects a first tile hides it as well, but once the delay is spent it returns on the
// next frame, now pointing at a partner.
void TPlay_Game_Window::Hand_Frame() {
  if (Level != 1) return;
  engine::GameObject& hand = Hand_Image->Object();
  const float dt = engine::Time().frame_time;
  if (hand.ActiveSelf() && FGameState != TGameState::Wait_Input) {
    hand.SetActive(false);
  } else if (!hand.ActiveSelf() && FGameState == TGameState::Wait_Input) {
    FDisplay_Hand_Delay_Time -= dt;
    if (FDisplay_Hand_Delay_Time <= 0) Display_Hand_Sprite();
  }
  if (!hand.ActiveSelf() || !Is_Front()) return;
  FDisplay_Hand_Time1 = std::max(0.0f, FDisplay_Hand_Time1 - dt);
  // Runs from 0 to 1 over one cycle: the hand is invisible for the first half, then fades in while
  // it shrinks to 0.75 like a press.
  const float q = 1 - FDisplay_Hand_Time1 / FDisplay_Hand_Time0;
  if (q < 0.5f) {
    Hand_Image->color.a = 0;
  } else {
    const float b = 2 * (q - 0.5f);
    const float s = engine::EaseValue(engine::Ease::OutBounce, 1, 0.75f, b);
    hand.Rect().scale = {s, s, 1};
    Hand_Image->color.a = engine::EaseValue(engine::Ease::OutBounce, 0.5f, 1, b);
    // The flag allows one press effect a cycle, as q stays above 0.65 for many frames.
    if (q > 0.65f && !FDisplay_Hand_FX) {
      FDisplay_Hand_FX = true;
      engine::Vec3 at = hand.Rect().WorldPosition();
      at.z = 10;
      Partners().Display_UI_Press_FX(at, 0);
    }
  }
  if (FDisplay_Hand_Time1 <= 0) {
    FDisplay_Hand_Time1 = FDisplay_Hand_Time0;
    FDisplay_Hand_FX = false;
  }
}
