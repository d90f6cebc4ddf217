/*
 * Plays one timed action at a time on a small tile. Fade_In, MovePa and Fade_Out each set the
 * starting look and the timer, replacing whatever was running, and OnFrame carries the action to
 * its end. A fade-in or a slide ends in the Show state, where the tile rests; a fade-out ends in
 * None with the object switched off.
 */
#include "gameplay/spa_image.h"

#include <cmath>

#include "base/helper_audio.h"
#include "engine/easing.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/image.h"
#include "engine/rect_transform.h"

// Cell y is turned over: (0, 0) stands at (-90, 90) and (9, 9) at (90, -90), so cells 0 to 9 are
// centred on the origin.
engine::Vec2 ToSPa_Pos(int _x, int _y) { return {20.0f * _x - 90, 90 - 20.0f * _y}; }

void TSPa_Image::OnCreate() {
  Self_Rect = &Rect();
  Self_Image = Object().GetComponent<engine::Image>();
}

bool TSPa_Image::Shown() const { return Object().ActiveSelf(); }

// A tile that is fading out already counts as gone here, while Shown stays true until the fade has
// ended.
bool TSPa_Image::IsDisplay() const {
  return FAction_Type == TAction_Type::Fade_In || FAction_Type == TAction_Type::Show ||
         FAction_Type == TAction_Type::MovePa;
}

void TSPa_Image::Fade_In(int _idx_x, int _idx_y, float _delay) {
  Index_X = _idx_x;
  Index_Y = _idx_y;
  Rect().anchored_position = ToSPa_Pos(_idx_x, _idx_y);
  if (Self_Image) Self_Image->color = {1, 1, 1, 1};
  Rect().scale = {0, 0, 1};
  Object().SetActive(true);
  FAction_Type = TAction_Type::Fade_In;
  // Reset so that the sound plays on the first frame after the delay, and only once for each
  // fade-in.
  FStarted = false;
  FTime.Start(0.5f, _delay);
}

void TSPa_Image::MovePa(int _idx_x, int _idx_y) {
  Index_X = _idx_x;
  Index_Y = _idx_y;
  if (Self_Image) Self_Image->color = {1, 1, 1, 1};
  // The slide starts from where the tile is now, so a new move during a slide does not make it
  // jump.
  FMove_Pos0 = Rect().anchored_position;
  FMove_Pos1 = ToSPa_Pos(_idx_x, _idx_y);
  const engine::Vec2 d = FMove_Pos1 - FMove_Pos0;
  // The duration follows the distance, at 0.001 seconds a unit: one cell of 20 units takes 0.02,
  // five cells 0.1.
  FTime.Start(std::sqrt(d.x * d.x + d.y * d.y) * 0.001f, 1);
  FAction_Type = TAction_Type::MovePa;
  Object().SetActive(true);
}

void TSPa_Image::Fade_Out(float _delay) {
  if (Self_Image) Self_Image->color = {1, 1, 1, 1};
  Rect().scale = {1, 1, 1};
  Object().SetActive(true);
  FAction_Type = TAction_Type::Fade_Out;
  FTime.Start(0.125f, _delay);
}

void TSPa_Image::Hide() {
  FAction_Type = TAction_Type::None;
  Object().SetActive(false);
}

// The action type is left alone, so this does not by itself make IsDisplay true.
void TSPa_Image::Show() { Object().SetActive(true); }

void TSPa_Image::OnFrame() {
  const float dt = engine::Time().frame_time;
  if (FAction_Type == TAction_Type::None || FAction_Type == TAction_Type::Show) return;
  // Nothing changes during the delay: an appearing tile stays at scale 0 and a moving one in its
  // old place.
  if (FTime.Wait(dt)) return;
  bool ended = false;
  if (!FTime.Run(dt, ended)) ended = true;  // a zero-length slide lands at once
  const float p = FTime.Progress();
  switch (FAction_Type) {
    case TAction_Type::Fade_In:
      if (!FStarted) {
        FStarted = true;
        THelper::PlaySound(Pa0_AudioClip);
      }
      if (Self_Image) Self_Image->color.a = p;
      {
        const float s = ended ? 1 : engine::EaseValue(engine::Ease::OutExpo, 0, 1, p);
        Rect().scale = {s, s, 1};
      }
      if (ended) FAction_Type = TAction_Type::Show;
      break;
    case TAction_Type::MovePa:
      Rect().anchored_position = ended ? FMove_Pos1 : FMove_Pos0 + (FMove_Pos1 - FMove_Pos0) * p;
      if (ended) FAction_Type = TAction_Type::Show;
      break;
    case TAction_Type::Fade_Out: {
      if (Self_Image) Self_Image->color.a = 1 - p;
      const float s = engine::EaseValue(engine::Ease::OutExpo, 1, 1.5f, p);
      Rect().scale = {s, s, 1};
      if (ended) {
        FAction_Type = TAction_Type::None;
        Object().SetActive(false);
      }
      break;
    }
    default:
      break;
  }
}
