#pragma once
// The few picture operations the server needs: decoding an uploaded PNG or JPEG with
// its size checked before any pixel is read, scaling, and PNG encoding.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellor::server {

// 8-bit RGB, rows from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  uint8_t* At(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// A PNG or JPEG of at most max_side pixels on each side; nothing for anything else
// (other formats, damaged data, pictures too large, a JPEG of more scans than any
// encoder writes or one still decoding when the budget is spent).
std::optional<Image> DecodePicture(std::string_view bytes, int max_side,
                                    std::chrono::milliseconds budget = std::chrono::seconds(2));

// The centre square of the picture scaled to side x side (area averaging).
Image ScaleToSquare(const Image& image, int side);

// PNG bytes; the empty string when encoding fails.
std::string EncodePng(const Image& image);

}  // namespace quellor::server
