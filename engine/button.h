#pragma once
// A button: a tap on it runs its click listeners (on the main thread, during the
// input phase of a frame). Its looks (normal, highlighted, pressed, disabled) swap the
// sprite of the Image on the same object when a look sprite is set, else tint it.

#include <functional>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/pointer_target.h"
#include "engine/sprite.h"

namespace engine {

class Image;

enum class ButtonLook { Normal, Highlighted, Pressed, Disabled };

class Button : public Component, public PointerTarget {
 public:
  ListenerId AddClickListener(std::function<void()> listener) { return click_.Add(std::move(listener)); }
  void RemoveClickListener(ListenerId id) { click_.Remove(id); }
  void RemoveAllClickListeners() { click_.Clear(); }

  bool Interactable() const { return interactable_; }
  void SetInteractable(bool interactable);
  ButtonLook Look() const;

  // Runs the listeners as a tap would, when active, enabled and interactable.
  void Click();

  SpriteRef highlighted_sprite, pressed_sprite, disabled_sprite;
  Color normal_tint{1, 1, 1, 1};
  Color highlighted_tint{0.96f, 0.96f, 0.96f, 1};
  Color pressed_tint{0.78f, 0.78f, 0.78f, 1};
  Color disabled_tint{0.78f, 0.78f, 0.78f, 0.5f};
  // Re-applies the current look to the image (after the look sprites changed).
  void ApplyLook();

  bool AcceptsPointer() const override { return interactable_; }
  void OnPointerDown(const PointerEvent&) override;
  void OnPointerUp(const PointerEvent&) override;
  void OnPointerClick(const PointerEvent&) override;
  void Configure(const LayoutFields& fields) override;

 protected:
  void OnCreate() override { ApplyLook(); }

 private:
  Event<> click_;
  bool interactable_ = true;
  bool pressed_ = false;
};

}  // namespace engine
