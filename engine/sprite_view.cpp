/*
 * Reads a sprite view's layout fields and works out its size in world units.
 */
#include "engine/sprite_view.h"

#include "engine/game_object.h"
#include "engine/layout_fields.h"

namespace engine {

void SpriteView::Configure(const LayoutFields& f) {
  if (f.Has("sprite")) sprite = f.Sprite("sprite");
  color = f.GetColor("color", color);
  order = f.Int("order", order);
  flip_x = f.Bool("flip_x", flip_x);
  flip_y = f.Bool("flip_y", flip_y);
}

Vec2 SpriteView::WorldSize() const {
  // Without a sprite or a positive density the size is zero; otherwise 200 pixels at 100 per unit
  // and scale 1.5 make 3 units.
  if (!sprite || sprite->pixels_per_unit <= 0) return {};
  Vec2 s = Rect().WorldScale();
  return {sprite->width / sprite->pixels_per_unit * s.x, sprite->height / sprite->pixels_per_unit * s.y};
}

}  // namespace engine
