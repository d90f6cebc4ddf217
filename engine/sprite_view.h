#pragma once
// A sprite in world units (outside the Canvas): it stands at the object's world
// position, sprite pixels / pixels_per_unit in size, times the object's scale.

#include "engine/component.h"
#include "engine/geometry.h"
#include "engine/sprite.h"

namespace engine {

class SpriteView : public Component {
 public:
  SpriteRef sprite;
  Color color;
  int order = 0;  // drawing order among sprite views; higher is drawn later
  bool flip_x = false, flip_y = false;

  // Size in world units, scale included.
  Vec2 WorldSize() const;
  void Configure(const LayoutFields& fields) override;
};

}  // namespace engine
