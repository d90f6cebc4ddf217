// THelper's scene look-ups, the back-key rule and quitting.

#include "base/helper.h"
#include "common/debug_log.h"
#include "engine/component.h"
#include "engine/engine.h"

namespace {
constexpr std::string_view kNull = "(game object) is null !!!";
}

void THelper::Log_Setup_Error(const TLookup_Error& error) { quellor::DebugLog(error.what()); }

engine::GameObject* THelper::Get_Object(std::string_view _name, bool throw_error) {
  engine::GameObject* object = engine::Find(_name);
  if (!object && throw_error) throw TLookup_Error(std::string(_name) + std::string(kNull));
  return object;
}

engine::GameObject* THelper::GetChild_Object(engine::GameObject* _parent, std::string_view _name,
                                             bool throw_error) {
  engine::GameObject* object = _parent ? _parent->FindChild(_name) : nullptr;
  if (!object && throw_error) {
    const std::string parent = _parent ? _parent->Name() : std::string("null");
    throw TLookup_Error(parent + " Child " + std::string(_name) + std::string(kNull));
  }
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
  return engine::Input().KeyDown(key) && IsTop_Transform(_tran);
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
