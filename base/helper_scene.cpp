// THelper's scene look-ups, the back-key rule and quitting.

#include "base/helper_scene.h"

#include "common/debug_log.h"
#include "engine/component.h"
#include "engine/engine.h"

namespace {
constexpr std::string_view kNull = "(game object) is null !!!";
}

std::string THelper::Missing_Object_Text(std::string_view name) {
  return std::string(name) + std::string(kNull);
}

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
  engine::GameObject* object = _parent ? _parent->FindChild(_name) : nullptr;
  if (!object && throw_error) Log_Missing(Missing_Child_Text(_parent, _name));
  return object;
}

bool THelper::IsTop_Transform(const engine::GameObject* _tran) {
  if (!_tran) return false;
  const engine::GameObject* parent = _tran->Parent();
  const size_t count = parent ? parent->ChildCount() : _tran->Scene().RootCount();
  for (size_t i = count; i-- > 0;) {
    const engine::GameObject* sibling = parent ? parent->Child(i) : _tran->Scene().Root(i);
    if (!sibling->ActiveSelf() || sibling->Destroying() || sibling->Name() == "TAD_Image") continue;
    return sibling == _tran;
  }
  return false;
}

bool THelper::GetTop_KeyDown(const engine::GameObject* _tran, engine::Key key) {
  // Asked of the top window only, so that the press stays for the window that owns it.
  return IsTop_Transform(_tran) && engine::Input().TakeKeyDown(key);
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
