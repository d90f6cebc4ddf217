#pragma once
// Text measurement with the real fonts through SDL_ttf (no window needed). The fonts
// are found with fontconfig: a Latin sans-serif face, and the Traditional Chinese face
// of the CJK collection (opened by its index) for every character the first lacks.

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

// The file and face index fontconfig picks for a pattern such as
// "sans-serif:lang=zh-tw"; empty path when there is none.
FontFile FindFont(const std::string& pattern);

class TtfTextMeasurer : public TextMeasurer {
 public:
  // Opens the default fonts; Ok() is false when neither can be opened.
  TtfTextMeasurer();
  TtfTextMeasurer(FontFile primary, FontFile fallback);
  ~TtfTextMeasurer() override;

  bool Ok() const { return !primary_.path.empty() || !fallback_.path.empty(); }
  float Advance(std::string_view utf8, int font_size) override;
  float LineHeight(int font_size) override;

  // The face to draw c with at font_size (the SDL backend shares the measurer's fonts).
  TTF_Font* FontFor(char32_t c, int font_size);

 private:
  struct Faces {
    TTF_Font* primary = nullptr;
    TTF_Font* fallback = nullptr;
    std::unordered_map<char32_t, float> advances;
  };
  Faces& FacesFor(int font_size);

  FontFile primary_, fallback_;
  std::map<int, Faces> faces_;
  bool ttf_started_ = false;
};

// A measurer with the real fonts when they can be opened, else the estimate (with one
// debug-log line).
std::shared_ptr<TextMeasurer> MakeTextMeasurer();

}  // namespace engine::sdl
