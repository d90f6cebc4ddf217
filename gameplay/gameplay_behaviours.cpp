// The behaviours of gameplay/, by the type names layouts use.

#include "gameplay/gameplay_behaviours.h"

#include "base/base_behaviours.h"
#include "engine/component_registry.h"
#include "gameplay/example_window.h"

void RegisterGameplayBehaviours() {
  RegisterBaseBehaviours();
  engine::ComponentRegistry::Global().Add<TExample_Window>("TExample_Window");
}
