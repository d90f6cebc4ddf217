/*
 * Plain aggregates with component-wise arithmetic, used by value; nothing here allocates or checks
 * its input.
 */
#pragma once
// Small value types shared by the whole engine: 2- and 3-vectors and RGBA colours.

#include <algorithm>
#include <cmath>

namespace engine {

struct Vec2 {
  float x = 0, y = 0;
  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  // Multiplies component by component, as for scaling each axis on its own; it is not a dot
  // product.
  friend Vec2 operator*(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
  friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  // Exact float comparison without tolerance, so results that differ by rounding are unequal.
  friend bool operator==(Vec2 a, Vec2 b) = default;
  Vec2& operator+=(Vec2 b) { x += b.x; y += b.y; return *this; }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend bool operator==(Vec3 a, Vec3 b) = default;
  Vec2 XY() const { return {x, y}; }
};

// Channels 0..1, straight (not premultiplied) alpha.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(Color, Color) = default;
  Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }

  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// t is not clamped: Lerp(2, 6, 1.5) gives 8. Callers that must stay between a and b pass t through
// Clamp01 first.
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline Vec2 Lerp(Vec2 a, Vec2 b, float t) { return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t)}; }
inline Vec3 Lerp(Vec3 a, Vec3 b, float t) {
  return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)};
}
inline Color Lerp(Color a, Color b, float t) {
  return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

// An axis-aligned rectangle by its lower-left and upper-right corners.
struct Bounds {
  // min must not exceed max on either axis; otherwise the width or height turns negative and
  // Contains rejects every point.
  Vec2 min, max;
  float Width() const { return max.x - min.x; }
  float Height() const { return max.y - min.y; }
  Vec2 Centre() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
  // All four edges count as inside, so a point on the border shared by two rectangles is in both.
  bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

}  // namespace engine
