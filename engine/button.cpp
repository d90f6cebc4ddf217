/*
 * Turns pointer events and the interactable flag into a look on the object's Image, and completed
 * taps into calls to the click listeners. SetInteractable and the press handlers reapply the look
 * themselves. Configure and direct writes to the sprites or tints do not; for Configure, OnCreate
 * applies it afterwards.
 */
#include "engine/button.h"

#include "engine/group_alpha.h"
#include "engine/image.h"
#include "engine/game_object.h"
#include "engine/layout_fields.h"

namespace engine {

void Button::Configure(const LayoutFields& f) {
  interactable_ = f.Bool("interactable", interactable_);
  if (f.Has("highlighted_sprite")) highlighted_sprite = f.Sprite("highlighted_sprite");
  if (f.Has("pressed_sprite")) pressed_sprite = f.Sprite("pressed_sprite");
  if (f.Has("disabled_sprite")) disabled_sprite = f.Sprite("disabled_sprite");
  normal_tint = f.GetColor("normal_tint", normal_tint);
  highlighted_tint = f.GetColor("highlighted_tint", highlighted_tint);
  pressed_tint = f.GetColor("pressed_tint", pressed_tint);
  disabled_tint = f.GetColor("disabled_tint", disabled_tint);
}

ButtonLook Button::Look() const {
  // Disabled takes precedence over a press.
  if (!interactable_) return ButtonLook::Disabled;
  return pressed_ ? ButtonLook::Pressed : ButtonLook::Normal;
}

void Button::ApplyLook() {
  Image* image = Object().GetComponent<Image>();
  if (!image) return;
  switch (Look()) {
    case ButtonLook::Normal: image->look_sprite = nullptr; image->look_tint = normal_tint; break;
    // A look's own tint is used only when it has no sprite.
    case ButtonLook::Highlighted: image->look_sprite = highlighted_sprite; image->look_tint = highlighted_sprite ? Color{} : highlighted_tint; break;
    case ButtonLook::Pressed: image->look_sprite = pressed_sprite; image->look_tint = pressed_sprite ? Color{} : pressed_tint; break;
    case ButtonLook::Disabled: image->look_sprite = disabled_sprite; image->look_tint = disabled_sprite ? Color{} : disabled_tint; break;
  }
}

void Button::SetInteractable(bool interactable) {
  interactable_ = interactable;
  // Forgets a press in progress, so a button disabled under the finger and then enabled again
  // comes back as Normal.
  if (!interactable) pressed_ = false;
  ApplyLook();
}

void Button::Click() {
  // AcceptsPointer looks only at interactable_, so the group and active state are checked here,
  // for taps and direct calls alike.
  if (!ActiveAndEnabled() || !interactable_ || !GroupAlpha::Interactable(Object())) return;
  click_.Invoke();
}

void Button::OnPointerDown(const PointerEvent&) { pressed_ = true; ApplyLook(); }
void Button::OnPointerUp(const PointerEvent&) { pressed_ = false; ApplyLook(); }
void Button::OnPointerClick(const PointerEvent&) { Click(); }

}  // namespace engine
