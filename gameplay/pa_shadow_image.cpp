/*
 * Shows and hides a tile's shadow by tweening its alpha, with the colour found at creation as the
 * full look; that colour has to be read before the first show changes it.
 */
#include "gameplay/pa_shadow_image.h"

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/image.h"
#include "engine/rect_transform.h"
#include "engine/tween_runner.h"

void TPaShadow_Image::OnCreate() {
  FSelf_Image = Object().GetComponent<engine::Image>();
  if (FSelf_Image) FDefault_Color = FSelf_Image->color;
}

bool TPaShadow_Image::Shown() const { return Object().ActiveSelf(); }

void TPaShadow_Image::Show(int _idx_x, int _idx_y) {
  // A hide fade still running could otherwise switch the shadow off after it is shown again.
  engine::Tweens().Kill(Object());
  engine::Color c = FDefault_Color;
  c.a = 0;
  if (FSelf_Image) FSelf_Image->color = c;
  // 6 units to the right of the tile in the same cell and 5.5 below it.
  Rect().anchored_position = {74.0f * _idx_x - 324, 324.5f - 74.0f * _idx_y};
  engine::Tweens().Fade(Object(), FDefault_Color.a, 1);
  Object().SetActive(true);
}

void TPaShadow_Image::Hide(bool _fader) {
  engine::Tweens().Kill(Object());
  if (!_fader) {
    Object().SetActive(false);
    return;
  }
  if (FSelf_Image) FSelf_Image->color = FDefault_Color;
  engine::Tweens().Fade(Object(), 0, FDefault_Color.a).OnComplete([this] { Object().SetActive(false); });
}
