#pragma once
// The outline of a tile's picture: which cells of a 32 x 32 grid the picture covers,
// found against the blank tile face. Two subjects that differ only by colour have the
// same outline; the tile set must not hold two such. Header-only: the tile maker and
// the content tests judge the same way.

#include <cmath>
#include <vector>

namespace media {

constexpr int kMaskGrid = 32;
// Above this overlap (intersection over union) two outlines count as the same.
constexpr double kSameOutline = 0.9;

// pixel(x, y) and face(x, y) give RGB in 0..1 of two pictures of the same size.
template <typename Pixel, typename Face>
std::vector<bool> OutlineMask(int width, int height, Pixel pixel, Face face) {
  std::vector<bool> mask(kMaskGrid * kMaskGrid);
  for (int gy = 0; gy < kMaskGrid; ++gy)
    for (int gx = 0; gx < kMaskGrid; ++gx) {
      int x0 = gx * width / kMaskGrid, x1 = (gx + 1) * width / kMaskGrid;
      int y0 = gy * height / kMaskGrid, y1 = (gy + 1) * height / kMaskGrid;
      int ink = 0, all = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          auto a = pixel(x, y), b = face(x, y);
          double d = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
          ink += d > 0.12;
          ++all;
        }
      mask[gy * kMaskGrid + gx] = all && ink * 2 > all;
    }
  return mask;
}

inline double Overlap(const std::vector<bool>& a, const std::vector<bool>& b) {
  int both = 0, either = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either ? static_cast<double>(both) / either : 1.0;
}

}  // namespace media
