#pragma once
// Alpha, interactability and tap-blocking for an object and everything under it.

#include "engine/component.h"

namespace engine {

class GroupAlpha : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocks_taps = true;

  void Configure(const LayoutFields& fields) override;

  // Product of the alphas of the enabled groups on the object and its ancestors.
  static float EffectiveAlpha(const GameObject& object);
  // False when an enabled group on the object or an ancestor is not interactable.
  static bool Interactable(const GameObject& object);
  // False when an enabled group on the object or an ancestor lets taps through.
  static bool BlocksTaps(const GameObject& object);
};

}  // namespace engine
