#pragma once
// A horizontal slider with a value from 0 to 1. Dragging or tapping sets the value
// from the pointer's position across the rectangle. The optional child named by
// "fill" is stretched to the value; the one named by "handle" is anchored at it.

#include <string>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/pointer_target.h"

namespace engine {

class Slider : public Component, public PointerTarget {
 public:
  float Value() const { return value_; }
  // Clamps to 0..1; listeners run when the value changes.
  void SetValue(float value);
  void SetValueWithoutNotify(float value);
  Event<float>& OnValueChanged() { return changed_; }

  bool interactable = true;
  std::string fill_name, handle_name;

  bool AcceptsPointer() const override { return interactable; }
  void OnPointerDown(const PointerEvent& e) override { SetFromPointer(e.position); }
  bool OnDragBegin(const PointerEvent&) override { return true; }
  void OnDrag(const PointerEvent& e) override { SetFromPointer(e.position); }
  void Configure(const LayoutFields& fields) override;

 protected:
  void OnCreate() override { UpdateVisuals(); }

 private:
  void SetFromPointer(Vec2 position);
  void UpdateVisuals();

  float value_ = 0;
  Event<float> changed_;
};

}  // namespace engine
