#pragma once
// An on/off switch. A tap flips it; the child named by "checkmark" is shown while on.

#include <string>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/pointer_target.h"

namespace engine {

class Toggle : public Component, public PointerTarget {
 public:
  bool IsOn() const { return on_; }
  void SetIsOn(bool on);  // listeners run when it changes
  void SetIsOnWithoutNotify(bool on);
  Event<bool>& OnValueChanged() { return changed_; }

  bool interactable = true;
  std::string checkmark_name;

  bool AcceptsPointer() const override { return interactable; }
  void OnPointerClick(const PointerEvent&) override { SetIsOn(!on_); }
  void Configure(const LayoutFields& fields) override;

 protected:
  void OnCreate() override { UpdateVisuals(); }

 private:
  void UpdateVisuals();
  bool on_ = false;
  Event<bool> changed_;
};

}  // namespace engine
