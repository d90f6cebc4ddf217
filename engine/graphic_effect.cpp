/*
 * Reads an effect's colour and offset from its layout, passing the current values as fallbacks.
 */
#include "engine/graphic_effect.h"

#include "engine/game_object.h"
#include "engine/layout_fields.h"

namespace engine {

void GraphicEffect::Configure(const LayoutFields& f) {
  effect_color = f.GetColor("effect_color", effect_color);
  effect_distance = f.GetVec2("effect_distance", effect_distance);
}

}  // namespace engine
