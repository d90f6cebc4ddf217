// TSetup.

#include "base/setup.h"

#include "common/debug_log.h"
#include "engine/engine.h"

// Makes the required look-ups of a behaviour's setup: a null from the THelper finders becomes a
// TLookup_Error, which TSetup::Run catches and hands to Log.
void TSetup::Log(const TLookup_Error& error) { quellor::DebugLog(error.what()); }

engine::GameObject* TSetup::Object(std::string_view name) const {
  // False keeps the finder quiet, so a miss is logged once, by Run.
  engine::GameObject* object = THelper::GetChild_Object(&self_, name, false);
  if (!object) throw TLookup_Error(THelper::Missing_Child_Text(&self_, name));
  return object;
}

engine::GameObject* TSetup::Scene_Object(std::string_view name) const {
  engine::GameObject* object = THelper::Get_Object(name, false);
  if (!object) throw TLookup_Error(THelper::Missing_Object_Text(name));
  return object;
}
