#pragma once
// A scrolling area: the child named by "content" (default "Content") moves inside this
// element's rectangle when dragged, kept within its bounds. The normalised position is
// 0..1 on each axis: x 0 at the left end, y 1 at the top end.

#include <string>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/pointer_target.h"
#include "engine/ref.h"

namespace engine {

class ScrollView : public Component, public PointerTarget {
 public:
  bool vertical = true, horizontal = false;
  std::string content_name = "Content";

  GameObject* Content() const;
  void SetContent(GameObject* content);

  Vec2 NormalizedPosition() const;
  void SetNormalizedPosition(Vec2 position);
  float VerticalPosition() const { return NormalizedPosition().y; }
  void SetVerticalPosition(float y) { SetNormalizedPosition({NormalizedPosition().x, y}); }
  // Content overflow in root units (content size minus view size, at least 0).
  Vec2 ScrollRange() const;
  Event<Vec2>& OnValueChanged() { return changed_; }

  bool ClipsChildren() const override { return true; }
  bool OnDragBegin(const PointerEvent&) override { return true; }
  void OnDrag(const PointerEvent& e) override;
  void Configure(const LayoutFields& fields) override;

 protected:
  void OnCreate() override;

 private:
  void MoveContent(Vec2 delta);
  mutable Ref<GameObject> content_;
  Event<Vec2> changed_;
};

}  // namespace engine
