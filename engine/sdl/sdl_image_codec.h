#pragma once
// PNG and JPEG decoding and encoding with SDL_image (no window needed).

#include "engine/image_codec.h"

namespace engine::sdl {

class SdlImageCodec : public ImageCodec {
 public:
  SdlImageCodec();
  ~SdlImageCodec() override;
  std::optional<Picture> Decode(std::span<const uint8_t> bytes, std::string& error) override;
  std::optional<std::vector<uint8_t>> EncodePng(const Picture& picture) override;
  std::optional<std::vector<uint8_t>> EncodeJpeg(const Picture& picture, int quality) override;
};

}  // namespace engine::sdl
