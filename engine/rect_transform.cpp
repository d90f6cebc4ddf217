/*
 * Turns anchors, offsets and pivots into sizes and positions, and back again. Nothing is cached:
 * Size, WorldPosition and WorldScale walk up the parents at each call, so a change to an ancestor
 * shows at once. A canvas ends the size calculation with the scene's reference size.
 */
#include "engine/rect_transform.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/world.h"

namespace engine {

void RectTransform::SetOffsetMin(Vec2 offset) {
  // Read before the fields change, as it is derived from them. On one axis with size 100, pivot
  // 0.5 and position 0, the edges are -50 and 50; setting -30 gives size 80 and position 10, and
  // the upper edge stays at 50.
  Vec2 max = OffsetMax();
  size_delta = max - offset;
  anchored_position = offset + size_delta * pivot;
}

void RectTransform::SetOffsetMax(Vec2 offset) {
  Vec2 min = OffsetMin();
  size_delta = offset - min;
  anchored_position = min + size_delta * pivot;
}

void RectTransform::Stretch(Vec2 offset_min, Vec2 offset_max) {
  SetAnchors({0, 0}, {1, 1});
  SetOffsetMin(offset_min);
  SetOffsetMax(offset_max);
}

Vec2 RectTransform::ParentSize() const {
  const GameObject* parent = owner_.Parent();
  return parent ? parent->Rect().Size() : Vec2{};
}

Vec2 RectTransform::ParentPivot() const {
  const GameObject* parent = owner_.Parent();
  // A canvas has its origin at its centre, whatever its pivot field says.
  if (!parent || parent->IsCanvas()) return {0.5f, 0.5f};
  return parent->Rect().pivot;
}

Vec2 RectTransform::Size() const {
  if (owner_.IsCanvas()) return owner_.Scene().ReferenceSize();
  // In a parent 800 wide, anchors 0.25 and 0.75 with size_delta 20 give 400 + 20 = 420.
  return ParentSize() * (anchor_max - anchor_min) + size_delta;
}

void RectTransform::SetSize(Vec2 size) {
  size_delta = size - ParentSize() * (anchor_max - anchor_min);
}

Vec2 RectTransform::LocalPosition() const {
  if (owner_.IsCanvas()) return {};
  Vec2 parent_size = ParentSize();
  Vec2 lower_left = Vec2{} - parent_size * ParentPivot();
  // The reference point lies between the anchors at the pivot's fraction. With both anchors at 1
  // in a centred parent 800 wide it is -400 + 800 = 400.
  Vec2 reference = lower_left + parent_size * (anchor_min + (anchor_max - anchor_min) * pivot);
  return reference + anchored_position;
}

Vec2 RectTransform::WorldScale() const {
  Vec2 s = owner_.IsCanvas() ? Vec2{1, 1} : Vec2{scale.x, scale.y};
  for (const GameObject* p = owner_.Parent(); p; p = p->Parent())
    if (!p->IsCanvas()) s = s * Vec2{p->Rect().scale.x, p->Rect().scale.y};
  return s;
}

Vec3 RectTransform::WorldPosition() const {
  const GameObject* parent = owner_.Parent();
  Vec2 local = LocalPosition();
  if (!parent) return {local.x, local.y, owner_.IsCanvas() ? 0 : z};
  Vec3 base = parent->Rect().WorldPosition();
  Vec2 s = parent->Rect().WorldScale();
  return {base.x + s.x * local.x, base.y + s.y * local.y, base.z + z};
}

void RectTransform::SetWorldPosition(Vec3 position) {
  if (owner_.IsCanvas()) return;
  const GameObject* parent = owner_.Parent();
  Vec2 wanted_local{position.x, position.y};
  float base_z = 0;
  if (parent) {
    Vec3 base = parent->Rect().WorldPosition();
    Vec2 s = parent->Rect().WorldScale();
    // A zero scale cannot be inverted, so that axis falls back to local 0.
    wanted_local = {s.x != 0 ? (position.x - base.x) / s.x : 0,
                    s.y != 0 ? (position.y - base.y) / s.y : 0};
    base_z = base.z;
  }
  // LocalPosition moves one to one with anchored_position, so adding the difference is enough and
  // the anchors need no solving.
  anchored_position += wanted_local - LocalPosition();
  z = position.z - base_z;
}

Bounds RectTransform::WorldRect() const {
  Vec3 p = WorldPosition();
  Vec2 s = WorldScale();
  Vec2 size = Size();
  Vec2 a = Vec2{p.x, p.y} - size * pivot * s;
  Vec2 b = Vec2{p.x, p.y} + size * (Vec2{1, 1} - pivot) * s;
  // A negative scale swaps the corners: size 100, pivot 0 and scale -1 at position 0 give a = 0
  // and b = -100, sorted here to -100 and 0.
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

}  // namespace engine
