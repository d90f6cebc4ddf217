/*
 * Slides a content object inside a view rectangle and reports its place as a 0 to 1 position on
 * each axis. Dragging and setting a position both work out a world-space shift and hand it to
 * MoveContent, which moves the content and raises the change event. Range and position are
 * computed from the current rectangles on each call, so resized content is taken into account
 * without any notice.
 */
#include "engine/scroll_view.h"

#include <algorithm>
#include "engine/game_object.h"
#include "engine/layout_fields.h"

namespace engine {

void ScrollView::Configure(const LayoutFields& f) {
  vertical = f.Bool("vertical", vertical);
  horizontal = f.Bool("horizontal", horizontal);
  content_name = f.String("content", content_name);
}

void ScrollView::OnCreate() { Content(); }

void ScrollView::SetContent(GameObject* content) { content_ = content; }

GameObject* ScrollView::Content() const {
  // The search is repeated while the reference is empty, so content added after creation is still
  // found.
  if (!content_.Get()) {
    GameObject* found = Object().FindChild(content_name, true);
    content_ = found != &Object() ? found : nullptr;
  }
  return content_.Get();
}

Vec2 ScrollView::ScrollRange() const {
  GameObject* content = Content();
  if (!content) return {};
  Bounds view = Object().Rect().WorldRect();
  Bounds c = content->Rect().WorldRect();
  return {std::max(0.0f, c.Width() - view.Width()), std::max(0.0f, c.Height() - view.Height())};
}

Vec2 ScrollView::NormalizedPosition() const {
  GameObject* content = Content();
  if (!content) return {0, 1};
  Bounds view = Object().Rect().WorldRect();
  Bounds c = content->Rect().WorldRect();
  Vec2 range = ScrollRange();
  float x = range.x > 0 ? (view.min.x - c.min.x) / range.x : 0;
  // With a range of 200 and the content's top 50 above the view's, y is 1 - 50/200 = 0.75. Content
  // that does not overflow counts as being at the top, which also avoids dividing by zero.
  float y = range.y > 0 ? 1 - (c.max.y - view.max.y) / range.y : 1;
  return {Clamp01(x), Clamp01(y)};
}

void ScrollView::MoveContent(Vec2 delta) {
  GameObject* content = Content();
  // A zero shift raises no event, so setting the current position again does not notify listeners.
  if (!content || (delta.x == 0 && delta.y == 0)) return;
  Vec3 p = content->Rect().WorldPosition();
  content->Rect().SetWorldPosition({p.x + delta.x, p.y + delta.y, p.z});
  changed_.Invoke(NormalizedPosition());
}

void ScrollView::SetNormalizedPosition(Vec2 position) {
  GameObject* content = Content();
  if (!content) return;
  Bounds view = Object().Rect().WorldRect();
  Bounds c = content->Rect().WorldRect();
  Vec2 range = ScrollRange();
  Vec2 delta;
  if (horizontal || position.x != NormalizedPosition().x)
    delta.x = (view.min.x - Clamp01(position.x) * range.x) - c.min.x;
  delta.y = (view.max.y + (1 - Clamp01(position.y)) * range.y) - c.max.y;
  if (range.x == 0) delta.x = view.min.x - c.min.x;
  MoveContent(delta);
}

void ScrollView::OnDrag(const PointerEvent& e) {
  GameObject* content = Content();
  if (!content) return;
  Bounds view = Object().Rect().WorldRect();
  Bounds c = content->Rect().WorldRect();
  Vec2 range = ScrollRange();
  Vec2 delta{horizontal ? e.delta.x : 0, vertical ? e.delta.y : 0};
  // Keep the content covering the view: top edge between view top and view top + range.
  float new_top = std::clamp(c.max.y + delta.y, view.max.y, view.max.y + range.y);
  // With the view's left at 0 and a range of 50, content at -40 dragged by -30 stops at -50, a
  // shift of -10.
  float new_left = std::clamp(c.min.x + delta.x, view.min.x - range.x, view.min.x);
  MoveContent({horizontal ? new_left - c.min.x : 0, vertical ? new_top - c.max.y : 0});
}

}  // namespace engine
