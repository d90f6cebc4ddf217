#pragma once
// A vertical scroll bar for a scroll view: this element is the track, its child named by
// "thumb" (default "Thumb") the handle, sized by how much of the content is in view and
// placed by the view's position. Dragging the thumb scrolls the content with it; a press
// on the track beside the thumb pages towards the press. The view is found by name
// ("view") among the siblings of this element and their children.

#include <string>

#include "engine/component.h"
#include "engine/pointer_target.h"
#include "engine/ref.h"

namespace engine {

class ScrollView;

class ScrollBar : public Component, public PointerTarget {
 public:
  std::string view_name, thumb_name = "Thumb";
  float min_thumb = 40;  // the shortest thumb, in units, so that a long list stays grabbable

  ScrollView* View() const;
  bool ReceivesTaps() const override { return true; }
  void OnPointerDown(const PointerEvent& e) override;
  bool OnDragBegin(const PointerEvent&) override { return true; }
  void OnDrag(const PointerEvent& e) override;
  void Configure(const LayoutFields& fields) override;

 protected:
  void OnAfterFrame() override;

 private:
  // The view's share in sight (0..1] and the thumb's travel along the track, in units.
  float Shown() const;
  float Travel() const;
  mutable Ref<ScrollView> view_;
};

}  // namespace engine
