#pragma once
// THelper's scene look-ups, the rule of which window is in front, and quitting. Only elements switched on
// are seen; names match exactly. These never throw: a required element that is
// missing (throw_error set) is logged as "<name>(game object) is null !!!" and gives
// null. The throwing forms exist only inside a set-up (base/setup.h).

#include <string>
#include <string_view>

#include "engine/game_object.h"

namespace engine {
class Component;
}

namespace THelper {

engine::GameObject* Get_Object(std::string_view _name, bool throw_error);
template <class T>
T* Get_Component(std::string_view _name, bool throw_error);
// `_parent` itself or its first descendant of that name, depth-first.
engine::GameObject* GetChild_Object(engine::GameObject* _parent, std::string_view _name, bool throw_error);
template <class T>
T* GetChild_Component(engine::GameObject* _parent, std::string_view _name, bool throw_error);

// The texts of a missing element: "<name>(game object) is null !!!",
// "<parent> Child <name>(game object) is null !!!", and for an element without the
// component asked for "<element> Child <name> is null !!!".
std::string Missing_Object_Text(std::string_view name);
std::string Missing_Child_Text(const engine::GameObject* parent, std::string_view name);
std::string Missing_Child_Component_Text(const engine::GameObject& element, std::string_view name);
// Writes a look-up error to the debug log.
void Log_Missing(const std::string& text);

// The front-most child of `parent` (null: of the scene's roots) switched on, looking past
// overlays that hide nothing (engine::Component::SeeThrough); null when there is none.
engine::GameObject* Front_Child(const engine::GameObject* parent);
// Hides nothing under it: one of its components is see-through.
bool See_Through(const engine::GameObject& element);
// True when `_tran` is the Front_Child of its parent. (The back key is not asked
// this way: the engine hands it to the windows' OnBack, see base/window_pattern.h.)
bool IsTop_Transform(const engine::GameObject* _tran);

// Exists and is active in the scene (a behaviour: also enabled).
bool GetActive(const engine::GameObject* element);
bool GetActive(const engine::Component* behaviour);

void Exit();

// ---- templates -------------------------------------------------------------------

template <class T>
T* Get_Component(std::string_view _name, bool throw_error) {
  engine::GameObject* object = Get_Object(_name, throw_error);
  if (!object) return nullptr;
  T* component = object->GetComponent<T>();
  if (!component && throw_error) Log_Missing(Missing_Object_Text(object->Name()));
  return component;
}

template <class T>
T* GetChild_Component(engine::GameObject* _parent, std::string_view _name, bool throw_error) {
  engine::GameObject* object = GetChild_Object(_parent, _name, throw_error);
  if (!object) return nullptr;
  T* component = object->GetComponent<T>();
  if (!component && throw_error) Log_Missing(Missing_Child_Component_Text(*object, _name));
  return component;
}

}  // namespace THelper
