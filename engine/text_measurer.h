#pragma once
// How wide a run of text is. The null and SDL backends measure with the real fonts
// (engine/sdl/ttf_text_measurer.h); EstimateTextMeasurer is the fallback when no
// font can be opened.

#include <string_view>

namespace engine {

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Advance width of utf8 (one line, no tags) at font_size, in the same units.
  virtual float Advance(std::string_view utf8, int font_size) = 0;
  // Distance between two baselines at font_size.
  virtual float LineHeight(int font_size) = 0;
};

// Half the font size per narrow character, the full size per wide (CJK) one.
class EstimateTextMeasurer : public TextMeasurer {
 public:
  float Advance(std::string_view utf8, int font_size) override;
  float LineHeight(int font_size) override { return font_size * 1.17f; }
};

}  // namespace engine
