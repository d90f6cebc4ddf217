/*
 * Reads a group's settings from layout fields and works out what the groups on an object and its
 * ancestors mean for it; the walk to the root is made afresh on each call, so a changed group or
 * parent counts at once.
 */
#include "engine/group_alpha.h"

#include "engine/game_object.h"
#include "engine/layout_fields.h"

namespace engine {

void GroupAlpha::Configure(const LayoutFields& fields) {
  alpha = fields.Float("alpha", alpha);
  interactable = fields.Bool("interactable", interactable);
  blocks_taps = fields.Bool("blocks_taps", blocks_taps);
}

// Nested groups multiply: 0.5 on a parent and 0.5 on the object give 0.25, and with no enabled
// group the result is 1.
float GroupAlpha::EffectiveAlpha(const GameObject& object) {
  float a = 1;
  for (const GameObject* o = &object; o; o = o->Parent())
    for (auto* g : o->GetComponents<GroupAlpha>())
      if (g->Enabled()) a *= g->alpha;
  return a;
}

bool GroupAlpha::Interactable(const GameObject& object) {
  for (const GameObject* o = &object; o; o = o->Parent())
    for (auto* g : o->GetComponents<GroupAlpha>())
      if (g->Enabled() && !g->interactable) return false;
  return true;
}

bool GroupAlpha::BlocksTaps(const GameObject& object) {
  for (const GameObject* o = &object; o; o = o->Parent())
    for (auto* g : o->GetComponents<GroupAlpha>())
      if (g->Enabled() && !g->blocks_taps) return false;
  return true;
}

}  // namespace engine
