/*
 * Keeps a thumb and a scroll view in step. OnAfterFrame lays the thumb out from the view's
 * position and the share of its content in sight; presses and drags change only the view's
 * position, and the thumb catches up at the next OnAfterFrame.
 */
#include "engine/scroll_bar.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/layout_fields.h"
#include "engine/scroll_view.h"

namespace engine {

void ScrollBar::Configure(const LayoutFields& f) {
  view_name = f.String("view", view_name);
  thumb_name = f.String("thumb", thumb_name);
  min_thumb = f.Float("min_thumb", min_thumb);
}

ScrollView* ScrollBar::View() const {
  // A destroyed view reads as null and is searched for again.
  if (ScrollView* v = view_.Get()) return v;
  GameObject* parent = Object().Parent();
  GameObject* found = parent ? parent->FindChild(view_name, true) : nullptr;
  ScrollView* v = found ? found->GetComponent<ScrollView>() : nullptr;
  view_ = v;
  return v;
}

float ScrollBar::Shown() const {
  ScrollView* v = View();
  if (!v) return 1;
  float view_height = v->Object().Rect().WorldRect().Height();
  float range = v->ScrollRange().y;
  return view_height + range > 0 ? view_height / (view_height + range) : 1;
}

float ScrollBar::Travel() const {
  float track = Object().Rect().WorldRect().Height();
  // With a track of 400 and min_thumb 40, a share of 0.05 gives a thumb of 40, not 20, and a
  // travel of 360.
  float thumb = std::min(track, std::max(min_thumb, track * Shown()));
  return track - thumb;
}

void ScrollBar::OnAfterFrame() {
  GameObject* thumb = Object().FindChild(thumb_name, true);
  ScrollView* v = View();
  if (!thumb || thumb == &Object() || !v) return;
  float track = Object().Rect().WorldRect().Height();
  if (track <= 0) return;
  float shown = Shown();
  // Nothing to scroll: no bar.
  bool needed = shown < 0.999f;
  // This component stays enabled, because it has to switch the others on again.
  for (size_t i = 0; i < Object().ComponentCount(); ++i)
    if (&Object().ComponentAt(i) != this) Object().ComponentAt(i).SetEnabled(needed);
  thumb->SetActive(needed);
  if (!needed) return;
  float length = std::min(1.0f, std::max(min_thumb / track, shown));
  float top = (1 - v->VerticalPosition()) * (1 - length);  // from the top, in track fractions
  RectTransform& r = thumb->Rect();
  // At position 0.5 with length 0.25, top is 0.375 and the anchors run from 0.375 to 0.625; zero
  // offsets make the thumb fill that span.
  r.SetAnchors({0, 1 - top - length}, {1, 1 - top});
  r.SetOffsetMin({0, 0});
  r.SetOffsetMax({0, 0});
}

void ScrollBar::OnPointerDown(const PointerEvent& e) {
  GameObject* thumb = Object().FindChild(thumb_name, true);
  ScrollView* v = View();
  if (!thumb || !v) return;
  Bounds t = thumb->Rect().WorldRect();
  if (e.position.y <= t.max.y && e.position.y >= t.min.y) return;  // on the thumb: a drag may follow
  // A page towards the press.
  float page = Shown() / std::max(0.001f, 1 - Shown());
  // With 0.25 in sight a page is 0.25 / 0.75, a third of the range, which is one view height.
  float y = v->VerticalPosition() + (e.position.y > t.max.y ? page : -page);
  v->SetVerticalPosition(std::clamp(y, 0.0f, 1.0f));
}

void ScrollBar::OnDrag(const PointerEvent& e) {
  ScrollView* v = View();
  float travel = Travel();
  if (!v || travel <= 0) return;
  // The thumb follows the pointer: a move up of the whole travel is the top (position 1).
  v->SetVerticalPosition(std::clamp(v->VerticalPosition() + e.delta.y / travel, 0.0f, 1.0f));
}

}  // namespace engine
