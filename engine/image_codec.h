#pragma once
// Decoding and encoding PNG and JPEG. The engine checks the size in the file's header
// against the pixel limit before any decoder runs (picture_header.h); the codec itself
// comes from the backend (engine/sdl/sdl_image_codec.h).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/picture.h"

namespace engine {

class ImageCodec {
 public:
  virtual ~ImageCodec() = default;
  // PNG or JPEG bytes to RGBA; nullopt (with error) when they cannot be decoded.
  virtual std::optional<Picture> Decode(std::span<const uint8_t> bytes, std::string& error) = 0;
  virtual std::optional<std::vector<uint8_t>> EncodePng(const Picture& picture) = 0;
  // quality 1..100
  virtual std::optional<std::vector<uint8_t>> EncodeJpeg(const Picture& picture, int quality) = 0;
};

// Width and height from a PNG or JPEG header, without decoding; false when the bytes
// are neither.
bool ReadPictureSize(std::span<const uint8_t> bytes, int& width, int& height);

// Decodes with codec after checking the header: refuses pictures of more than
// max_pixels pixels (and data that is neither PNG nor JPEG) before decoding.
std::optional<Picture> DecodePicture(ImageCodec& codec, std::span<const uint8_t> bytes,
                                     int64_t max_pixels, std::string& error);

// The default JPEG quality of encoders.
inline constexpr int kDefaultJpegQuality = 75;

}  // namespace engine
