/*
 * Reads an image's look from layout fields, holding the fill to 0..1 and the border scale at zero
 * or above.
 */
#include "engine/image.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/layout_fields.h"

namespace engine {

void Image::Configure(const LayoutFields& f) {
  // Without this field, the sprite already set stays.
  if (f.Has("sprite")) sprite = f.Sprite("sprite");
  color = f.GetColor("color", color);
  fill_amount = Clamp01(f.Float("fill_amount", fill_amount));
  receives_taps = f.Bool("receives_taps", receives_taps);
  sliced = f.Bool("sliced", sliced);
  border_scale = std::max(0.0f, f.Float("border_scale", border_scale));
}

}  // namespace engine
