/*
 * Reads, writes, samples and resizes RGBA pixels in memory, and turns PNG or JPEG bytes into such
 * a picture. Scaled fills its result through Sample, which blends four Pixel reads. DecodePicture
 * takes the size from the header with ReadPictureSize, checks it against a limit, and then hands
 * the bytes to the codec.
 */
#include "engine/picture.h"

#include <algorithm>
#include <cmath>

#include "engine/image_codec.h"

namespace engine {

// Negative sizes become 0. The buffer is sized from the clamped members, which are declared before
// rgba_ and so are set first; 2 x 3 pixels take 24 bytes.
Picture::Picture(int width, int height)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      rgba_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0) {}

Color Picture::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::Clear();
  const uint8_t* p = &rgba_[(static_cast<size_t>(y) * width_ + x) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Picture::SetPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &rgba_[(static_cast<size_t>(y) * width_ + x) * 4];
  auto byte = [](float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f)); };
  p[0] = byte(c.r);
  p[1] = byte(c.g);
  p[2] = byte(c.b);
  p[3] = byte(c.a);
}

Color Picture::Sample(float u, float v) const {
  // For an empty side std::clamp would get an upper bound of -1, below its lower bound, which is
  // undefined.
  if (Empty()) return Color::Clear();
  // Pixel centres sit at (i + 0.5) / size.
  float fx = std::clamp(u * width_ - 0.5f, 0.0f, static_cast<float>(width_ - 1));
  float fy = std::clamp(v * height_ - 0.5f, 0.0f, static_cast<float>(height_ - 1));
  // With width 4, u = 0.5 gives fx = 1.5, so columns 1 and 2 are blended half and half; at the
  // right edge x1 equals x0.
  int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  int x1 = std::min(x0 + 1, width_ - 1), y1 = std::min(y0 + 1, height_ - 1);
  float tx = fx - x0, ty = fy - y0;
  Color top = Lerp(Pixel(x0, y0), Pixel(x1, y0), tx);
  Color bottom = Lerp(Pixel(x0, y1), Pixel(x1, y1), tx);
  return Lerp(top, bottom, ty);
}

Picture Picture::Scaled(int w, int h) const {
  Picture out(w, h);
  // Loops over the clamped size, so a zero or negative w or h is never divided by.
  for (int i = 0; i < out.height_; ++i)
    for (int j = 0; j < out.width_; ++j)
      out.SetPixel(j, i, Sample(static_cast<float>(j) / w, static_cast<float>(i) / h));
  return out;
}

bool ReadPictureSize(std::span<const uint8_t> b, int& width, int& height) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto be32 = [&](size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
  };
  if (b.size() >= 24 && std::equal(kPng, kPng + 8, b.begin())) {
    if (!(b[12] == 'I' && b[13] == 'H' && b[14] == 'D' && b[15] == 'R')) return false;
    uint32_t w = be32(16), h = be32(20);
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
  }
  if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
    size_t at = 2;
    while (at + 4 <= b.size()) {
      if (b[at] != 0xFF) return false;
      uint8_t marker = b[at + 1];
      if (marker == 0xFF) { ++at; continue; }
      if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) { at += 2; continue; }
      // The length counts its own two bytes but not the marker, hence the step of 2 + len below:
      // from offset 2, a length of 16 leads to 20.
      size_t len = (size_t{b[at + 2]} << 8) | b[at + 3];
      if (len < 2) return false;
      // C4, C8 and CC lie in the range but are not frame headers.
      bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (sof) {
        if (at + 9 > b.size()) return false;
        height = (b[at + 5] << 8) | b[at + 6];
        width = (b[at + 7] << 8) | b[at + 8];
        return width > 0 && height > 0;
      }
      if (marker == 0xD9 || marker == 0xDA) return false;  // no frame header before the data
      at += 2 + len;
    }
  }
  return false;
}

std::optional<Picture> DecodePicture(ImageCodec& codec, std::span<const uint8_t> bytes,
                                     int64_t max_pixels, std::string& error) {
  int w = 0, h = 0;
  if (!ReadPictureSize(bytes, w, h)) {
    error = "not a PNG or JPEG picture";
    return std::nullopt;
  }
  // Checked before decoding, so an oversized picture does not reach the codec. The product is
  // 64-bit because 100000 x 100000 overflows int.
  if (static_cast<int64_t>(w) * h > max_pixels) {
    error = "picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large";
    return std::nullopt;
  }
  auto picture = codec.Decode(bytes, error);
  if (picture && (picture->Width() != w || picture->Height() != h)) {
    error = "picture size differs from its header";
    return std::nullopt;
  }
  return picture;
}

}  // namespace engine
