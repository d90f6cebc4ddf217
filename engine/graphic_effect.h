#pragma once
// Colour effects drawn with a text or image: the Outline around it, the Shadow once
// offset by effect_distance. They are distinct types so GetComponent<Shadow> never
// returns an Outline.

#include "engine/component.h"
#include "engine/geometry.h"

namespace engine {

class GraphicEffect : public Component {
 public:
  Color effect_color{0, 0, 0, 0.5f};
  Vec2 effect_distance{1, -1};
  void Configure(const LayoutFields& fields) override;
};

class Outline final : public GraphicEffect {};
class Shadow final : public GraphicEffect {};

}  // namespace engine
