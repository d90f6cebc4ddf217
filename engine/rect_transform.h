#pragma once
// The rectangle of a UI element, relative to its parent's rectangle.
//
// The anchors are fractions of the parent's rectangle; the element's corners are the
// anchor points moved by the offsets (offset_min from the lower-left anchor, offset_max
// from the upper-right). Equivalently: anchored_position is the pivot's distance from
// the anchor reference point, and size_delta is the element's size minus the anchored
// span. Units are the reference space: the Canvas is 800 units wide and
// 800 * screen height / screen width tall, with its origin at the screen centre.
// Objects outside a Canvas use world units (their anchored position is their position).
// Rotation is about the pivot, in degrees, and only affects drawing.

#include "engine/geometry.h"

namespace engine {

class GameObject;

class RectTransform {
 public:
  explicit RectTransform(GameObject& owner) : owner_(owner) {}

  Vec2 anchor_min{0.5f, 0.5f};
  Vec2 anchor_max{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchored_position;
  Vec2 size_delta{100, 100};
  Vec3 scale{1, 1, 1};
  float rotation = 0;
  float z = 0;

  Vec2 OffsetMin() const { return anchored_position - size_delta * pivot; }
  Vec2 OffsetMax() const { return anchored_position + size_delta * (Vec2{1, 1} - pivot); }
  void SetOffsetMin(Vec2 offset);
  void SetOffsetMax(Vec2 offset);
  void SetAnchors(Vec2 min, Vec2 max) { anchor_min = min; anchor_max = max; }
  // Anchors (0,0)-(1,1) with the given offsets.
  void Stretch(Vec2 offset_min = {}, Vec2 offset_max = {});

  // The element's own size in local units (before scale).
  Vec2 Size() const;
  // Keeps the anchors, changes size_delta so that Size() == size.
  void SetSize(Vec2 size);
  void SetWidth(float width) { SetSize({width, Size().y}); }
  void SetHeight(float height) { SetSize({Size().x, height}); }

  // Pivot position and product of scales in the space of the root (canvas or world).
  Vec3 WorldPosition() const;
  void SetWorldPosition(Vec3 position);
  Vec2 WorldScale() const;
  // The scaled rectangle in root space (rotation ignored).
  Bounds WorldRect() const;
  // The pivot's position in the parent's local space (parent pivot at the origin).
  Vec2 LocalPosition() const;

 private:
  Vec2 ParentSize() const;
  Vec2 ParentPivot() const;

  GameObject& owner_;
};

}  // namespace engine
