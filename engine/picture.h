#pragma once
// A picture in memory: 8-bit RGBA pixels, rows from the top.

#include <cstdint>
#include <vector>

#include "engine/geometry.h"

namespace engine {

class Picture {
 public:
  Picture() = default;
  Picture(int width, int height);  // transparent black

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // Column x from the left, row y from the top; outside the picture reads as clear.
  Color Pixel(int x, int y) const;
  void SetPixel(int x, int y, Color color);
  // Bilinear sample at normalised coordinates (0,0 the top-left corner of the first
  // pixel, 1,1 the bottom-right corner of the last), clamped at the edges.
  Color Sample(float u, float v) const;
  // A new w x h picture whose pixel (j, i) samples this one at (j / w, i / h).
  Picture Scaled(int w, int h) const;

  std::vector<uint8_t>& Rgba() { return rgba_; }
  const std::vector<uint8_t>& Rgba() const { return rgba_; }

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> rgba_;
};

}  // namespace engine
