#pragma once
// TPa_Image: one tile of the board. Its picture, its cell, and one timed action at a
// time (appear, flip, disappear, pulse, slide, bomber glow); the last operation called
// replaces the running one.

#include "engine/audio_clip.h"
#include "engine/component.h"
#include "engine/geometry.h"
#include "engine/sprite.h"
#include "gameplay/timed_action.h"

namespace engine {
class Image;
}

// A tile in cell (x, y) stands here, in the board's units.
engine::Vec2 ToPa_Pos(int _x, int _y);

class TPa_Image : public engine::Behaviour {
 public:
  enum class TAction_Type { None = 0, Fade_In = 1, Fade_Out = 2, Show = 3, Shake = 4, Flash = 5, Move = 6, Bomber = 7 };

  void Fade_In(int _idx_X, int _idx_Y, const engine::SpriteRef& _cover_spr, const engine::SpriteRef& _pa_spr,
               float _delay);
  void Show(const engine::SpriteRef& _pa_spr, float _delay);
  void Fade_Out(float _delay);
  void Shake(float _delay);
  void MovPa(int _idx_x, int _idx_y);
  void BomberPa();
  void Hide();

  bool Busy_Flag() const { return FAction_Type != TAction_Type::None; }
  bool Move_Flag() const { return FAction_Type == TAction_Type::Move; }
  bool Active_Flag() const;
  bool Shown() const;
  TAction_Type Action() const { return FAction_Type; }
  // The picture it shows now (the cover while face down).
  const engine::SpriteRef& Displayed_Sprite() const;
  const engine::SpriteRef& Pa_Sprite() const { return FPa_Sprite; }

  engine::Image* Self_Image = nullptr;
  int Index_X = 0, Index_Y = 0;
  int ToIndex_X = 0, ToIndex_Y = 0;
  // The shared clips of the appearance and of the flip.
  engine::AudioClipRef Pa0_AudioClip, Pa1_AudioClip;

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  void Set_Look(float alpha, float scale);
  // Opaque, shown, at this scale; the action starts after the delay.
  void Begin(TAction_Type type, float scale, float length, float delay);
  TTimed_Action FTime;
  TAction_Type FAction_Type = TAction_Type::None;
  bool FStarted = false;  // the running action had its first tick
  engine::SpriteRef FPa_Sprite;
  engine::Vec2 FMove_Pos0, FMove_Pos1;
  int FBomber_Color_Dir = 0;
};
