#pragma once
// Component types by the name layouts use ("Image", "TMessage_Window"...). The
// engine's own types are registered from the start; each room registers its
// behaviours in one Register<Room>Behaviours(), which RegisterGameBehaviours()
// (app/game_behaviours.h) calls for the program and the tests:
//   engine::ComponentRegistry::Global().Add<TMessage_Window>("TMessage_Window");

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"

namespace engine {

class ComponentRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;

  ComponentRegistry();  // with the engine's own types
  static ComponentRegistry& Global();

  template <class T>
  void Add(std::string type_name) {
    Add(std::move(type_name), [] { return std::make_unique<T>(); });
  }
  // A later registration of the same name replaces the earlier one.
  void Add(std::string type_name, Factory factory);
  bool Has(std::string_view type_name) const;
  // Null for an unknown name.
  std::unique_ptr<Component> Make(std::string_view type_name) const;
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, Factory, std::less<>> factories_;
};

}  // namespace engine
