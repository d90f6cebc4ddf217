/*
 * Lays a frame over a tile and animates it with a timer. Show, Shake and Flash each pick an
 * action, start the timer and place the frame; OnFrame then changes scale or alpha by that action.
 */
#include "gameplay/pa_ptr_image.h"

#include <cmath>

#include "base/helper_settings.h"
#include "engine/easing.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/image.h"
#include "engine/rect_transform.h"

void TPa_Ptr_Image::OnCreate() { FSelf_Image = Object().GetComponent<engine::Image>(); }

bool TPa_Ptr_Image::Shown() const { return Object().ActiveSelf(); }

// The tile's position is copied once, so a tile that moves later leaves the mark behind. Alpha
// returns to 1 because a blink may have been cut off half faded.
void TPa_Ptr_Image::Place(const engine::GameObject& tile, float scale) {
  Rect().anchored_position = tile.Rect().anchored_position + engine::Vec2{-7.4f, 7.4f};
  Rect().scale = {scale, scale, 1};
  if (FSelf_Image) FSelf_Image->color.a = 1;
  Object().SetActive(true);
}

void TPa_Ptr_Image::Show(const engine::GameObject& _tran) {
  FAction_Type = TAction_Type::Show;
  FTime.Start(0, 0);
  Place(_tran, 1);
}

void TPa_Ptr_Image::Shake(const engine::GameObject& _tran, float _delay) {
  FAction_Type = TAction_Type::Shake;
  FTime.Start(0.25f, _delay);
  // OnFrame eases from this same 1.125, so the scale doesn't jump when the delay ends.
  Place(_tran, 1.125f);
}

void TPa_Ptr_Image::Flash(const engine::GameObject& _tran, float _delay) {
  FAction_Type = TAction_Type::Flash;
  FTime.Start(1, _delay);
  Place(_tran, 0.9f);
}

void TPa_Ptr_Image::Hide() { Object().SetActive(false); }

void TPa_Ptr_Image::OnFrame() {
  const float dt = engine::Time().frame_time;
  if (FTime.Wait(dt)) return;
  bool ended = false;
  if (!FTime.Run(dt, ended)) return;
  if (FAction_Type == TAction_Type::Shake) {
    const float s = engine::EaseValue(engine::Ease::InOutExpo, 1.125f, 1, FTime.Progress());
    Rect().scale = {s, s, 1};
    if (ended) FAction_Type = TAction_Type::None;
  } else if (FAction_Type == TAction_Type::Flash) {
    const int k = static_cast<int>(std::floor(FTime.FAction_Time1 * 100)) % 100;
    // Opaque up to k = 80, then fading: k = 90 gives 0.5, k = 99 gives 0.05.
    if (FSelf_Image) FSelf_Image->color.a = k > 80 && !THelper::Reduce_Motion() ? (100 - k) / 20.0f : 1.0f;
    if (ended) FTime.FAction_Time1 = FTime.FAction_Time0;
  }
}
