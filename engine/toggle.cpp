/*
 * Keeps the on/off state, shows the checkmark child to match and tells listeners of changes.
 */
#include "engine/toggle.h"

#include "engine/game_object.h"
#include "engine/layout_fields.h"

namespace engine {

void Toggle::Configure(const LayoutFields& f) {
  on_ = f.Bool("is_on", on_);
  interactable = f.Bool("interactable", interactable);
  checkmark_name = f.String("checkmark", checkmark_name);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  on_ = on;
  UpdateVisuals();
}

void Toggle::SetIsOn(bool on) {
  // Without a change nobody is called, so a listener that sets the same state again does not loop.
  if (on == on_) return;
  SetIsOnWithoutNotify(on);
  changed_.Invoke(on_);
}

void Toggle::UpdateVisuals() {
  if (checkmark_name.empty()) return;
  if (GameObject* mark = Object().FindChild(checkmark_name, true)) mark->SetActive(on_);
}

}  // namespace engine
