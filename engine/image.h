#pragma once
// A UI image: a sprite stretched over the element's rectangle, tinted by colour.
// fill_amount < 1 shows only that fraction of it from the left edge. A sprite with
// 9-slice borders is drawn sliced (corners at border_scale canvas units per pixel)
// unless sliced is off.

#include "engine/component.h"
#include "engine/geometry.h"
#include "engine/sprite.h"

namespace engine {

class Image : public Component {
 public:
  SpriteRef sprite;  // null draws a plain rectangle of colour
  Color color;
  float fill_amount = 1;
  bool sliced = true;
  float border_scale = 1;
  bool receives_taps = true;

  // Set by a Button on the same object for its highlighted/pressed/disabled looks;
  // the backend draws look_sprite (when set) instead of sprite, tinted by look_tint.
  SpriteRef look_sprite;
  Color look_tint;

  const SpriteRef& DisplayedSprite() const { return look_sprite ? look_sprite : sprite; }
  bool ReceivesTaps() const override { return receives_taps; }
  void Configure(const LayoutFields& fields) override;
};

}  // namespace engine
