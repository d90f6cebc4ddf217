#pragma once
// A float RGBA picture the generators draw on, with the few primitives they share,
// and writing it as PNG or JPEG.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace media {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

inline Rgba Hex(uint32_t rgb, float a = 1) {
  return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, a};
}
inline Rgba Mix(Rgba x, Rgba y, float t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
inline float Smooth(float e0, float e1, float x) {
  float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

class Canvas {
 public:
  Canvas() = default;
  Canvas(int width, int height, Rgba fill = {}) : w_(width), h_(height), px_(size_t(width) * height, fill) {}
  int Width() const { return w_; }
  int Height() const { return h_; }
  Rgba& At(int x, int y) { return px_[size_t(y) * w_ + x]; }
  const Rgba& At(int x, int y) const { return px_[size_t(y) * w_ + x]; }
  // Source-over with the colour's alpha times coverage.
  void Blend(int x, int y, Rgba c, float coverage = 1) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
    if (a <= 0) return;
    Rgba& d = At(x, y);
    float out_a = a + d.a * (1 - a);
    if (out_a <= 0) return;
    d.r = (c.r * a + d.r * d.a * (1 - a)) / out_a;
    d.g = (c.g * a + d.g * d.a * (1 - a)) / out_a;
    d.b = (c.b * a + d.b * d.a * (1 - a)) / out_a;
    d.a = out_a;
  }
  void Draw(const Canvas& src, int ox, int oy, float alpha = 1) {
    for (int y = 0; y < src.h_; ++y)
      for (int x = 0; x < src.w_; ++x) Blend(ox + x, oy + y, src.At(x, y), alpha);
  }
  // Bilinear sample in pixel coordinates (edges clamp; outside is transparent).
  Rgba Sample(float x, float y) const;
  // Area-averaged resize (for shrinking) with premultiplied alpha.
  Canvas Resized(int width, int height) const;
  // Gaussian-like blur of the alpha-premultiplied picture (three box passes).
  Canvas Blurred(float radius) const;

 private:
  int w_ = 0, h_ = 0;
  std::vector<Rgba> px_;
};

// Signed distance to a rounded rectangle centred at (cx, cy) with half sizes hw, hh.
inline float RoundedRectDistance(float x, float y, float cx, float cy, float hw, float hh, float radius) {
  float qx = std::abs(x - cx) - (hw - radius), qy = std::abs(y - cy) - (hh - radius);
  float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

bool WritePng(const Canvas& canvas, const std::filesystem::path& file);
bool WriteJpeg(const Canvas& canvas, const std::filesystem::path& file, int quality);
bool ReadPicture(const std::filesystem::path& file, Canvas& out);

}  // namespace media
