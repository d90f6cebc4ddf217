/*
 * Reloads the menu texts, then walks the scene from its roots and refreshes the active localised
 * components.
 */
#include "account/language_switch.h"

#include <vector>

#include "base/text_datas.h"
#include "engine/engine.h"
#include "engine/game_object.h"

void Switch_Language_Texts() {
  TText_Datas::Instance().Init();
  auto& world = engine::Scene();
  // Collected first and refilled afterwards, so an Update_Texts that changes the object tree
  // cannot disturb the walk.
  std::vector<TLocalised*> shown;
  for (size_t i = 0; i < world.RootCount(); ++i) {
    for (auto* c : world.Root(i)->GetComponentsInChildren<engine::Component>()) {
      if (auto* l = dynamic_cast<TLocalised*>(c); l && c->ActiveAndEnabled()) shown.push_back(l);
    }
  }
  for (auto* l : shown) l->Update_Texts();
}
