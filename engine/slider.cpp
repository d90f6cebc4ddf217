/*
 * Keeps a clamped value, moves the fill and handle children to match it, and turns pointer
 * positions into new values.
 */
#include "engine/slider.h"

#include "engine/game_object.h"
#include "engine/image.h"
#include "engine/layout_fields.h"

namespace engine {

void Slider::Configure(const LayoutFields& f) {
  value_ = Clamp01(f.Float("value", value_));
  interactable = f.Bool("interactable", interactable);
  fill_name = f.String("fill", fill_name);
  handle_name = f.String("handle", handle_name);
}

void Slider::SetValueWithoutNotify(float value) {
  value_ = Clamp01(value);
  UpdateVisuals();
}

// Compares after clamping, so setting 1.5 on a slider already at 1 calls no listener.
void Slider::SetValue(float value) {
  float old = value_;
  SetValueWithoutNotify(value);
  if (value_ != old) changed_.Invoke(value_);
}

void Slider::SetFromPointer(Vec2 position) {
  Bounds r = Object().Rect().WorldRect();
  if (r.Width() <= 0) return;
  // A pointer at x 150 on a rectangle from 100 to 300 gives 0.25; one dragged past an end is
  // clamped.
  SetValue((position.x - r.min.x) / r.Width());
}

void Slider::UpdateVisuals() {
  if (!fill_name.empty())
    if (GameObject* fill = Object().FindChild(fill_name, true)) {
      fill->Rect().anchor_max.x = value_;
      if (auto* image = fill->GetComponent<Image>()) image->fill_amount = 1;
    }
  if (!handle_name.empty())
    if (GameObject* handle = Object().FindChild(handle_name, true)) {
      // Both anchors get the same x, so the handle moves without stretching.
      handle->Rect().anchor_min.x = value_;
      handle->Rect().anchor_max.x = value_;
    }
}

}  // namespace engine
