/*
 * Maps the type names that layouts use to functions that each build a new component. The
 * constructor fills the map with the engine's own types, Add puts in further ones, and Make finds
 * a name and calls its factory. Global() hands out one shared registry; a registry built
 * separately starts with the same engine types but shares no later additions with it.
 */
#include "engine/component_registry.h"

#include "engine/audio_system.h"
#include "engine/button.h"
#include "engine/group_alpha.h"
#include "engine/image.h"
#include "engine/input_field.h"
#include "engine/named_animation.h"
#include "engine/graphic_effect.h"
#include "engine/particle_effect.h"
#include "engine/scroll_list.h"
#include "engine/scroll_bar.h"
#include "engine/tooltip.h"
#include "engine/scroll_view.h"
#include "engine/slider.h"
#include "engine/sprite_view.h"
#include "engine/text.h"
#include "engine/toggle.h"

namespace engine {

ComponentRegistry::ComponentRegistry() {
  Add<Image>("Image");
  Add<Text>("Text");
  Add<Button>("Button");
  Add<Slider>("Slider");
  Add<Toggle>("Toggle");
  Add<InputField>("InputField");
  Add<ScrollView>("ScrollView");
  Add<ScrollBar>("ScrollBar");
  Add<Tooltip>("Tooltip");
  Add<Outline>("Outline");
  Add<Shadow>("Shadow");
  Add<GroupAlpha>("GroupAlpha");
  Add<ParticleEffect>("ParticleEffect");
  Add<SpriteView>("SpriteView");
  Add<NamedAnimation>("NamedAnimation");
  Add<ScrollList>("ScrollList");
  Add<CellView>("CellView");
  Add<AudioSource>("AudioSource");
  Add<AudioListener>("AudioListener");
}

ComponentRegistry& ComponentRegistry::Global() {
  // Built on the first call, so registrations made while other files initialize their statics
  // still find it ready.
  static ComponentRegistry registry;
  return registry;
}

void ComponentRegistry::Add(std::string type_name, Factory factory) {
  factories_[std::move(type_name)] = std::move(factory);
}

bool ComponentRegistry::Has(std::string_view type_name) const {
  return factories_.find(type_name) != factories_.end();
}

std::unique_ptr<Component> ComponentRegistry::Make(std::string_view type_name) const {
  // The map's std::less<> compares a string_view directly, so no std::string is built for the
  // lookup.
  auto it = factories_.find(type_name);
  return it == factories_.end() ? nullptr : it->second();
}

std::vector<std::string> ComponentRegistry::Names() const {
  std::vector<std::string> out;
  // The map is ordered, so the names come out sorted.
  for (const auto& [name, factory] : factories_) out.push_back(name);
  return out;
}

}  // namespace engine
