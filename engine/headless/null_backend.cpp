#include "engine/headless/null_backend.h"

#include "engine/sdl/sdl_image_codec.h"
#include "engine/sdl/ttf_text_measurer.h"

namespace engine {

EngineOptions WithNullBackend(EngineOptions options) {
  // Opening the fonts takes a while; one measurer serves every engine of the process.
  static std::shared_ptr<TextMeasurer> measurer = sdl::MakeTextMeasurer();
  if (!options.text_measurer) options.text_measurer = measurer;
  if (!options.image_codec) options.image_codec = std::make_shared<sdl::SdlImageCodec>();
  return options;
}

}  // namespace engine
