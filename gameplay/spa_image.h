#pragma once
// TSPa_Image: one tile of the challenger's small board (20 units a cell). It appears,
// slides and disappears on the opponent's recorded moments, with the same timed
// actions as the board's own tiles.

#include "engine/audio_clip.h"
#include "engine/component.h"
#include "engine/geometry.h"
#include "gameplay/timed_action.h"

namespace engine {
class Image;
class RectTransform;
}  // namespace engine

// A small tile in cell (x, y) stands here.
engine::Vec2 ToSPa_Pos(int _x, int _y);

class TSPa_Image : public engine::Behaviour {
 public:
  enum class TAction_Type { None = 0, Fade_In = 1, Fade_Out = 2, Show = 3, MovePa = 4 };

  void Fade_In(int _idx_x, int _idx_y, float _delay);
  void MovePa(int _idx_x, int _idx_y);
  void Fade_Out(float _delay);
  void Hide();
  void Show();
  bool IsDisplay() const;
  bool Shown() const;
  TAction_Type Action() const { return FAction_Type; }

  int Index_X = 0, Index_Y = 0;
  engine::RectTransform* Self_Rect = nullptr;
  engine::Image* Self_Image = nullptr;
  engine::AudioClipRef Pa0_AudioClip;

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  TTimed_Action FTime;
  TAction_Type FAction_Type = TAction_Type::None;
  bool FStarted = false;
  engine::Vec2 FMove_Pos0, FMove_Pos1;
};
