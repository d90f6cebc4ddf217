/*
 * Once per frame the queued raw events are drained in order and become key sets, text calls on the
 * focused component, and pointer gestures. A gesture runs from press through moves to release; its
 * state lives in the press and drag members, which the release clears. Components are looked up
 * again before each pointer call, because an earlier callback may have switched them off or
 * removed them.
 */
#include "engine/input_state.h"

#include <cmath>

#include "engine/group_alpha.h"
#include "engine/world.h"

namespace engine {
namespace {

// The first PointerTarget on object or its ancestors that pred accepts.
template <class Pred>
Component* FindUp(GameObject* object, Pred pred) {
  // Searches outwards from object, so the nearest accepting component wins. pred may have side
  // effects, as with OnDragBegin in OnPointer, so the search must stop at the first acceptance.
  for (GameObject* o = object; o; o = o->Parent()) {
    for (size_t i = 0; i < o->ComponentCount(); ++i) {
      Component& c = o->ComponentAt(i);
      auto* target = dynamic_cast<PointerTarget*>(&c);
      if (target && c.ActiveAndEnabled() && pred(*target)) return &c;
    }
  }
  return nullptr;
}

}  // namespace

GameObject* InputState::HitTest(const World& world, Vec2 p) {
  GameObject* hit = nullptr;
  world.VisitDrawOrder([&](GameObject& o) {
    for (size_t i = 0; i < o.ComponentCount(); ++i) {
      Component& c = o.ComponentAt(i);
      if (c.Enabled() && c.ReceivesTaps() && o.Rect().WorldRect().Contains(p) &&
          GroupAlpha::BlocksTaps(o)) {
        // The return ends only this object's callback; the visit goes on and a later match
        // overwrites hit.
        hit = &o;  // later in drawing order wins
        return;
      }
    }
  });
  return hit;
}

PointerTarget* InputState::Target(const Ref<Component>& ref) const {
  Component* c = ref.Get();
  if (!c || !c->ActiveAndEnabled()) return nullptr;
  return dynamic_cast<PointerTarget*>(c);
}

bool InputState::MayTakeKeys(const Trackable& who) const {
  if (!Captured()) return true;
  const std::weak_ptr<void> token = who.Token();
  // Weak pointers have no equality test. Two tokens belong to the same owner when neither orders
  // before the other.
  return !token.owner_before(key_owner_) && !key_owner_.owner_before(token);
}

void InputState::SetFocus(Component* target) {
  Component* old = focus_.Get();
  if (old == target) return;
  // Replaced before the call below, so Focused() already gives the new target inside OnFocusLost.
  focus_ = target;
  if (auto* t = dynamic_cast<TextTarget*>(old)) t->OnFocusLost();
}

void InputState::OnPointer(World& world, const PointerInput& p) {
  // Hover and leave return before pointer_position_ is updated, so they never affect a gesture's
  // deltas.
  if (p.kind == 3 || p.kind == 4) {
    hovered_ = p.kind == 3 && !pointer_held_ ? HitTest(world, p.position) : nullptr;
    return;
  }
  if (p.kind == 0) hovered_.Reset();
  Vec2 delta = p.position - pointer_position_;
  pointer_position_ = p.position;
  PointerEvent event{p.position, delta};
  if (p.kind == 0) {
    pointer_held_ = true;
    press_position_ = p.position;
    dragging_ = false;
    drag_target_.Reset();
    GameObject* hit = HitTest(world, p.position);
    press_object_ = hit;
    Component* target = hit ? FindUp(hit, [&](PointerTarget& t) {
      // The hit object itself is asked whether it is interactable, even when the accepting target
      // is one of its ancestors.
      return t.AcceptsPointer() && GroupAlpha::Interactable(*hit);
    }) : nullptr;
    press_target_ = target;
    // The old field loses focus before OnPointerDown runs, so the pressed target can take focus
    // there and keep it.
    if (focus_.Get() && focus_.Get() != target) ClearFocus();
    if (auto* t = Target(press_target_)) t->OnPointerDown(event);
    return;
  }
  if (!pointer_held_) return;
  if (p.kind == 1) {
    if (!dragging_) {
      Vec2 moved = p.position - press_position_;
      // With the default threshold of 10, a move of (6, 8) has length 10 and starts the drag,
      // while (6, 7), about 9.2, does not.
      if (std::hypot(moved.x, moved.y) < drag_threshold) return;
      dragging_ = true;
      PointerEvent begin{p.position, moved};
      Component* drag = press_object_.Get() ? FindUp(press_object_.Get(), [&](PointerTarget& t) {
        return t.AcceptsPointer() && t.OnDragBegin(begin);
      }) : nullptr;
      drag_target_ = drag;
      // When something else takes the drag, or nothing does, the press target gets its OnPointerUp
      // now and is dropped, so release cannot click it.
      if (drag != press_target_.Get()) {
        if (auto* t = Target(press_target_)) t->OnPointerUp(event);
        press_target_.Reset();
      }
      if (auto* t = Target(drag_target_)) t->OnDrag(begin);  // the way moved so far counts
      return;
    }
    if (auto* t = Target(drag_target_)) t->OnDrag(event);
    return;
  }
  // Release.
  pointer_held_ = false;
  if (dragging_) {
    if (auto* t = Target(drag_target_)) t->OnDragEnd(event);
    if (drag_target_.Get() == press_target_.Get()) {
      if (auto* t = Target(press_target_)) t->OnPointerUp(event);
    }
  } else if (auto* t = Target(press_target_)) {
    // A click needs the release to hit the target's object or one of its descendants, hence the
    // walk up from the hit.
    GameObject* hit = HitTest(world, p.position);
    bool inside = false;
    for (GameObject* o = hit; o; o = o->Parent())
      if (o == &press_target_.Get()->Object()) inside = true;
    if (inside) t->OnPointerClick(event);
    // Looked up again because OnPointerClick may have disabled the target.
    if (auto* again = Target(press_target_)) again->OnPointerUp(event);
  }
  press_target_.Reset();
  drag_target_.Reset();
  press_object_.Reset();
  dragging_ = false;
}

void InputState::ApplyQueued(World& world) {
  down_.clear();
  taken_.clear();
  focus_lost_ = false;
  while (!queue_.empty()) {
    QueuedEvent event = std::move(queue_.front());
    queue_.pop_front();
    if (auto* k = std::get_if<KeyEvent>(&event)) {
      if (k->down) {
        // A repeated key-down without a key-up adds nothing to down_, yet still reaches OnEditKey
        // below, so a held key repeats in a text field. A press and release in one frame leave the
        // key in down_ but not in held_.
        if (!held_.count(k->key)) down_.insert(k->key);
        held_.insert(k->key);
        if (auto* t = dynamic_cast<TextTarget*>(focus_.Get()); t && t->OnEditKey(k->key, k->shift))
          taken_.insert(k->key);
      } else {
        held_.erase(k->key);
      }
    } else if (auto* p = std::get_if<PointerInput>(&event)) {
      OnPointer(world, *p);
    } else if (auto* text = std::get_if<TextInput>(&event)) {
      if (auto* t = dynamic_cast<TextTarget*>(focus_.Get())) t->OnTextInput(text->text);
    } else if (auto* command = std::get_if<EditCommand>(&event)) {
      if (auto* t = dynamic_cast<TextTarget*>(focus_.Get())) t->OnEditCommand(*command);
    } else if (auto* composing = std::get_if<CompositionInput>(&event)) {
      if (auto* t = dynamic_cast<TextTarget*>(focus_.Get())) t->OnComposition(composing->text, composing->cursor);
    } else {
      focus_lost_ = true;
    }
  }
}

}  // namespace engine
