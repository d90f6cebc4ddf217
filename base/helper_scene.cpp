// THelper's scene look-ups, the rule of which window is in front, and quitting.

#include "base/helper_scene.h"

#include "common/debug_log.h"
#include "engine/component.h"
#include "engine/engine.h"

namespace {
constexpr std::string_view kNull = "(game object) is null !!!";

// Walks the siblings from the last index down and returns the first that counts, so a higher index
// means further in front. With a null `parent` the scene's roots are the siblings.
engine::GameObject* Front_In(const engine::World& scene, const engine::GameObject* parent) {
  const size_t count = parent ? parent->ChildCount() : scene.RootCount();
  // The test comes before the decrement because `i` is unsigned: a count of 3 visits 2, 1, 0, and
  // a count of 0 ends at once instead of wrapping round.
  for (size_t i = count; i-- > 0;) {
    engine::GameObject* child = parent ? parent->Child(i) : scene.Root(i);
    // ActiveSelf asks for the element's own switch, not its ancestors', so the order among
    // siblings can be told even under a parent that is off.
    if (!child->ActiveSelf() || child->Destroying() || THelper::See_Through(*child)) continue;
    return child;
  }
  return nullptr;
}
}  // namespace

std::string THelper::Missing_Object_Text(std::string_view name) {
  return std::string(name) + std::string(kNull);
}

// A null `parent` is written as "null", so a failed parent look-up passed on to GetChild_Object
// still gives a readable line: "null Child Info(game object) is null !!!".
std::string THelper::Missing_Child_Text(const engine::GameObject* parent, std::string_view name) {
  const std::string parent_name = parent ? parent->Name() : std::string("null");
  return parent_name + " Child " + std::string(name) + std::string(kNull);
}

std::string THelper::Missing_Child_Component_Text(const engine::GameObject& element, std::string_view name) {
  return element.Name() + " Child " + std::string(name) + " is null !!!";
}

void THelper::Log_Missing(const std::string& text) { quellor::DebugLog(text); }

engine::GameObject* THelper::Get_Object(std::string_view _name, bool throw_error) {
  // Asked before the engine is up or after it is gone (a static's reset, a late
  // callback): there is no scene, so nothing is found.
  engine::Engine* current = engine::Engine::CurrentOrNull();
  engine::GameObject* object = current ? current->Scene().Find(_name) : nullptr;
  if (!object && throw_error) Log_Missing(Missing_Object_Text(_name));
  return object;
}

engine::GameObject* THelper::GetChild_Object(engine::GameObject* _parent, std::string_view _name,
                                             bool throw_error) {
  // A null `_parent` counts as a miss, so look-ups can be chained without a test between them.
  engine::GameObject* object = _parent ? _parent->FindChild(_name) : nullptr;
  if (!object && throw_error) Log_Missing(Missing_Child_Text(_parent, _name));
  return object;
}

bool THelper::See_Through(const engine::GameObject& element) {
  for (size_t i = 0; i < element.ComponentCount(); ++i)
    if (element.ComponentAt(i).SeeThrough()) return true;
  return false;
}

engine::GameObject* THelper::Front_Child(const engine::GameObject* parent) {
  if (parent) return Front_In(parent->Scene(), parent);
  engine::Engine* current = engine::Engine::CurrentOrNull();
  return current ? Front_In(current->Scene(), nullptr) : nullptr;
}

// An element that is switched off, being destroyed or see-through is never on top, even as the
// last sibling, since Front_In skips it.
bool THelper::IsTop_Transform(const engine::GameObject* _tran) {
  return _tran && Front_In(_tran->Scene(), _tran->Parent()) == _tran;
}

bool THelper::GetActive(const engine::GameObject* element) {
  return element && element->ActiveInScene();
}

bool THelper::GetActive(const engine::Component* behaviour) {
  return behaviour && behaviour->Enabled() && behaviour->Object().ActiveInScene();
}

void THelper::Exit() {
  if (engine::Engine* current = engine::Engine::CurrentOrNull()) current->Quit();
}
