/*
 * Fades one image in from clear to opaque: showing it sets a delay and a 0.05 second countdown,
 * and the frames use up first the one, then the other.
 */
#include "gameplay/pa_point_image.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/image.h"
#include "engine/rect_transform.h"

void TPa_Point_Image::OnCreate() { FSelf_Image = Object().GetComponent<engine::Image>(); }

void TPa_Point_Image::Show(engine::Vec2 _pos, float _delay) {
  if (FSelf_Image) FSelf_Image->color = {1, 1, 1, 0};
  Rect().anchored_position = _pos + engine::Vec2{-7.4f, 7.4f};
  Object().SetActive(true);
  FDelay = _delay;
  FAction_Time0 = FAction_Time1 = 0.05f;
}

void TPa_Point_Image::Hide() { Object().SetActive(false); }

void TPa_Point_Image::OnFrame() {
  const float dt = engine::Time().frame_time;
  if (FDelay > 0) {
    FDelay = std::max(0.0f, FDelay - dt);
    return;
  }
  if (FAction_Time1 <= 0) return;
  FAction_Time1 = std::max(0.0f, FAction_Time1 - dt);
  // With 0.02 of the 0.05 seconds left, alpha is 1 - 0.4 = 0.6.
  if (FSelf_Image) FSelf_Image->color.a = 1 - FAction_Time1 / FAction_Time0;
}
