#pragma once
// How wide a run of text is. The null and SDL backends measure with the real fonts
// (engine/sdl/ttf_text_measurer.h); EstimateTextMeasurer is the fallback when no
// font can be opened.

#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Advance width of utf8 (one line, no tags) at font_size, in the same units.
  virtual float Advance(std::string_view utf8, int font_size) = 0;
  // Distance between two baselines at font_size.
  virtual float LineHeight(int font_size) = 0;

  // Where each code point of a line (in logical order) is drawn, measured from the
  // line's left edge: right-to-left runs put a text's first characters on the right,
  // so a caret or a selection follows these rather than the advance of a prefix. This
  // default lays every character out left to right.
  struct CharacterSpan {
    float left = 0, right = 0;
    bool rtl = false;
  };
  virtual std::vector<CharacterSpan> CharacterSpans(std::string_view utf8, int font_size);
};

// Visual x of the caret before code point i (0..spans.size()) of a line with these
// spans: the leading edge of character i, or the trailing edge of the last one.
float CaretStop(const std::vector<TextMeasurer::CharacterSpan>& spans, size_t i);
// The drawn stretches covering code points [from, to) of a line, left to right: one
// for a run of one direction, several when the range crosses a change of direction.
std::vector<std::pair<float, float>> SpanStretches(const std::vector<TextMeasurer::CharacterSpan>& spans,
                                                   size_t from, size_t to);

// Half the font size per narrow character, the full size per wide (CJK) one.
class EstimateTextMeasurer : public TextMeasurer {
 public:
  float Advance(std::string_view utf8, int font_size) override;
  float LineHeight(int font_size) override { return font_size * 1.17f; }
};

}  // namespace engine
