/*
 * Drives a board tile as a small state machine. An operation stores the action type and starts the
 * shared timer; the frame tick waits out the delay, then turns the timer's progress into colour,
 * scale or position. A finished action falls back to None, which ends Busy_Flag, while the bomber
 * glow restarts itself instead. An object that is switched off counts as a free tile for the
 * board's pool, so hiding a tile also gives it back.
 */
#include "gameplay/pa_image.h"

#include <cmath>

#include "base/helper_audio.h"
#include "engine/easing.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/image.h"
#include "engine/rect_transform.h"

// Cells are 74 units apart, x growing to the right and y downwards: (0, 0) stands at (-330, 330)
// and (9, 9) at (336, -336).
engine::Vec2 ToPa_Pos(int _x, int _y) { return {74.0f * _x - 330, 330 - 74.0f * _y}; }

void TPa_Image::OnCreate() {
  Self_Image = Object().GetComponent<engine::Image>();
  if (Self_Image) Self_Image->color = {1, 1, 1, 0};
}

void TPa_Image::Set_Look(float alpha, float scale) {
  if (Self_Image) Self_Image->color = {1, 1, 1, alpha};
  Rect().scale = {scale, scale, 1};
}

bool TPa_Image::Shown() const { return Object().ActiveSelf(); }

// A tile that fades out or glows as a bomber is still on screen but no longer in play, so the
// board's cell lookup and its search for moves pass over it.
bool TPa_Image::Active_Flag() const {
  return Shown() && FAction_Type != TAction_Type::Fade_Out && FAction_Type != TAction_Type::Bomber;
}

const engine::SpriteRef& TPa_Image::Displayed_Sprite() const {
  static const engine::SpriteRef kNone;
  return Self_Image ? Self_Image->sprite : kNone;
}

void TPa_Image::Fade_In(int _idx_X, int _idx_Y, const engine::SpriteRef& _cover_spr,
                        const engine::SpriteRef& _pa_spr, float _delay) {
  Index_X = _idx_X;
  Index_Y = _idx_Y;
  FPa_Sprite = _pa_spr;
  Rect().anchored_position = ToPa_Pos(_idx_X, _idx_Y);
  if (Self_Image) Self_Image->sprite = _cover_spr;
  // Opaque but at scale 0: the tile is switched on and ticking, yet can't be seen until its delay
  // is over.
  Set_Look(1, 0);
  Object().SetActive(true);
  FAction_Type = TAction_Type::Fade_In;
  FStarted = false;
  FTime.Start(0.5f, _delay);
}

void TPa_Image::Show(const engine::SpriteRef& _pa_spr, float _delay) {
  // An empty sprite keeps the stored picture. The image itself changes in OnFrame, after the
  // delay.
  if (_pa_spr) FPa_Sprite = _pa_spr;
  if (Self_Image) Self_Image->color = {1, 1, 1, 1};
  Rect().scale = {1, 1, 1};
  Object().SetActive(true);
  FAction_Type = TAction_Type::Show;
  FStarted = false;
  FTime.Start(0, _delay);
}

void TPa_Image::Begin(TAction_Type type, float scale, float length, float delay) {
  Set_Look(1, scale);
  Object().SetActive(true);
  FAction_Type = type;
  FStarted = false;
  FTime.Start(length, delay);
}

void TPa_Image::Fade_Out(float _delay) { Begin(TAction_Type::Fade_Out, 1, 0.125f, _delay); }

void TPa_Image::Shake(float _delay) { Begin(TAction_Type::Shake, 1.125f, 0.25f, _delay); }

void TPa_Image::MovPa(int _idx_x, int _idx_y) {
  Index_X = _idx_x;
  Index_Y = _idx_y;
  FMove_Pos0 = Rect().anchored_position;
  FMove_Pos1 = ToPa_Pos(_idx_x, _idx_y);
  const engine::Vec2 d = FMove_Pos1 - FMove_Pos0;
  // The delay still held by the timer is carried over into the slide. The length grows with the
  // distance, at 1000 units a second: one cell of 74 units takes 0.074 seconds.
  const float delay = FTime.FDelay_Time;
  FTime.Start(std::sqrt(d.x * d.x + d.y * d.y) * 0.001f, delay);
  FAction_Type = TAction_Type::Move;
  FStarted = false;
  if (Self_Image) Self_Image->color = {1, 1, 1, 1};
  Object().SetActive(true);
}

void TPa_Image::BomberPa() {
  FBomber_Color_Dir = 0;
  FTime.FAction_Time0 = FTime.FAction_Time1 = 0.1f;
  FAction_Type = TAction_Type::Bomber;
  FStarted = false;
}

void TPa_Image::Hide() { Object().SetActive(false); }

void TPa_Image::OnFrame() {
  const float dt = engine::Time().frame_time;
  if (FTime.Wait(dt)) return;
  bool ended = false;
  if (FAction_Type != TAction_Type::None && FTime.Run(dt, ended)) {
    const float p = FTime.Progress();
    const bool first = !FStarted;
    FStarted = true;
    switch (FAction_Type) {
      case TAction_Type::Fade_In:
        if (first) THelper::PlaySound(Pa0_AudioClip);
        Set_Look(p, engine::EaseValue(engine::Ease::OutExpo, 0, 1, p));
        if (ended) {
          Set_Look(1, 1);
          FAction_Type = TAction_Type::None;
        }
        break;
      case TAction_Type::Fade_Out:
        Set_Look(1 - p, engine::EaseValue(engine::Ease::OutExpo, 1, 1.5f, p));
        if (ended) {
          FAction_Type = TAction_Type::None;
          Object().SetActive(false);
        }
        break;
      case TAction_Type::Shake:
        Set_Look(1, engine::EaseValue(engine::Ease::InOutExpo, 1.125f, 1, p));
        if (ended) FAction_Type = TAction_Type::None;
        break;
      case TAction_Type::Move:
        Rect().anchored_position = engine::Lerp(FMove_Pos0, FMove_Pos1, p);
        if (ended) FAction_Type = TAction_Type::None;
        break;
      case TAction_Type::Bomber: {
        // Direction 0 swells the tile from scale 1 to 1.1 and deepens its red by lowering green
        // and blue from 0.75 to 0.5; direction 1 runs the same way back. Halfway, both give 1.05
        // and 0.625.
        const float g0 = FBomber_Color_Dir == 0 ? 0.75f : 0.5f, g1 = FBomber_Color_Dir == 0 ? 0.5f : 0.75f;
        const float s0 = FBomber_Color_Dir == 0 ? 1 : 1.1f, s1 = FBomber_Color_Dir == 0 ? 1.1f : 1;
        const float g = engine::Lerp(g0, g1, p), s = engine::Lerp(s0, s1, p);
        if (Self_Image) Self_Image->color = {1, g, g, 1};
        Rect().scale = {s, s, 1};
        if (ended) {
          // Turning round and refilling the timer keeps the glow going, so Busy_Flag stays true.
          FBomber_Color_Dir = 1 - FBomber_Color_Dir;
          FTime.FAction_Time1 = FTime.FAction_Time0;
        }
        break;
      }
      default:
        break;
    }
  }
  // A flip completes once its delay is over.
  if (FAction_Type == TAction_Type::Show) {
    if (Self_Image) Self_Image->sprite = FPa_Sprite;
    Rect().scale = {1, 1, 1};
    FAction_Type = TAction_Type::None;
    THelper::PlaySound(Pa1_AudioClip);
  }
}
