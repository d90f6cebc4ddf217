#pragma once
// The interface of components that take pointer input (buttons, sliders, toggles,
// input fields, scroll views). A press goes to the front-most element under the
// pointer that receives taps; the first PointerTarget on it or on its ancestors gets
// the press. Moving further than the drag threshold turns the press into a drag,
// offered up the same chain to the first target that accepts it (a slider itself, or
// the scroll view around a button); the press target then gets no click.

#include "engine/geometry.h"

namespace engine {

struct PointerEvent {
  Vec2 position;  // canvas units
  Vec2 delta;     // since the previous event of this gesture
};

class PointerTarget {
 public:
  virtual ~PointerTarget() = default;
  // False while the target does not react (not interactable).
  virtual bool AcceptsPointer() const { return true; }
  virtual void OnPointerDown(const PointerEvent&) {}
  // The press ended, with or without a click (after OnPointerClick when there is one).
  virtual void OnPointerUp(const PointerEvent&) {}
  virtual void OnPointerClick(const PointerEvent&) {}
  // Return true to take the drag.
  virtual bool OnDragBegin(const PointerEvent&) { return false; }
  virtual void OnDrag(const PointerEvent&) {}
  virtual void OnDragEnd(const PointerEvent&) {}
};

}  // namespace engine
