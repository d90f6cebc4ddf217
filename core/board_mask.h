#pragma once
// W x H booleans indexed (x, y); true where a tile stands.

#include <algorithm>
#include <cstdint>
#include <vector>

class TBoard_Mask {
 public:
  explicit TBoard_Mask(int width = 10, int height = 10)
      : width_(width < 0 ? 0 : width), height_(height < 0 ? 0 : height),
        cells_(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // Cells outside the mask read as empty; setting one is ignored.
  bool Get(int x, int y) const { return Contains(x, y) && cells_[Index(x, y)] != 0; }
  void Set(int x, int y, bool value) {
    if (Contains(x, y)) cells_[Index(x, y)] = value ? 1 : 0;
  }
  void Clear() { std::fill(cells_.begin(), cells_.end(), 0); }
  int Count() const {
    int n = 0;
    for (const uint8_t c : cells_) n += c;
    return n;
  }

  friend bool operator==(const TBoard_Mask&, const TBoard_Mask&) = default;

 private:
  size_t Index(int x, int y) const { return static_cast<size_t>(y) * width_ + x; }

  int width_;
  int height_;
  std::vector<uint8_t> cells_;
};
