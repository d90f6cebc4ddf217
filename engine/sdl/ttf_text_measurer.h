#pragma once
// Text measurement with the real fonts through SDL_ttf (no window needed). The fonts
// are found with fontconfig: a Latin sans-serif face, the Traditional and then the
// Simplified Chinese face of the CJK collection (opened by their index) for every
// character the first lacks, and the colour emoji face. SDL_ttf has no fallback of its
// own, so each character picks its face here; the SDL backend draws with the same
// choice, so measured and drawn widths agree.

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/text_measurer.h"

typedef struct _TTF_Font TTF_Font;

namespace engine::sdl {

struct FontFile {
  std::string path;
  int index = 0;
};

// The face a character is drawn with. Colour emoji come in one fixed strike: the glyph
// is rendered at the strike's size and scaled by scale; other faces are opened at the
// wanted size (scale 1).
struct GlyphFace {
  TTF_Font* font = nullptr;
  float scale = 1;
  bool color = false;
};

// Characters that take no room of their own (variation selectors, joiners).
bool IsZeroWidth(char32_t c);

// The file and face index fontconfig picks for a pattern such as
// "sans-serif:lang=zh-tw"; empty path when there is none.
FontFile FindFont(const std::string& pattern);

class TtfTextMeasurer : public TextMeasurer {
 public:
  // Opens the default fonts; Ok() is false when neither can be opened.
  TtfTextMeasurer();
  TtfTextMeasurer(FontFile primary, FontFile fallback);
  // With the Simplified Chinese face and the colour emoji face as further fallbacks.
  TtfTextMeasurer(FontFile primary, FontFile fallback, FontFile fallback_sc, FontFile emoji);
  ~TtfTextMeasurer() override;

  bool Ok() const { return !primary_.path.empty() || !fallback_.path.empty(); }
  float Advance(std::string_view utf8, int font_size) override;
  float LineHeight(int font_size) override;

  // The face to draw c with at font_size (the SDL backend shares the measurer's fonts).
  TTF_Font* FontFor(char32_t c, int font_size);
  // The same choice with the emoji face and its scale; font is null when no face has
  // the character (the primary face's box is drawn then).
  GlyphFace FaceFor(char32_t c, int font_size);

 private:
  struct Faces {
    TTF_Font* primary = nullptr;
    TTF_Font* fallback = nullptr;
    TTF_Font* fallback_sc = nullptr;
    std::unordered_map<char32_t, float> advances;
  };
  Faces& FacesFor(int font_size);
  TTF_Font* Open(const FontFile& file, int size);

  struct Mapped {
    void* data = nullptr;
    size_t size = 0;
  };
  std::map<std::string, Mapped> mapped_;  // font files, mapped while faces use them

  FontFile primary_, fallback_, fallback_sc_, emoji_;
  TTF_Font* emoji_font_ = nullptr;  // at its one strike
  int emoji_strike_ = 0;
  std::map<int, Faces> faces_;
  bool ttf_started_ = false;
};

// A measurer with the real fonts when they can be opened, else the estimate (with one
// debug-log line).
std::shared_ptr<TextMeasurer> MakeTextMeasurer();

}  // namespace engine::sdl
