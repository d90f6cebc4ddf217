#include "engine/sdl/ttf_text_measurer.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include "base/ini/text_utf8.h"
#include "core/debug_log.h"

namespace engine::sdl {

FontFile FindFont(const std::string& pattern_text) {
  FontFile out;
  if (!FcInit()) return out;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text.c_str()));
  if (!pattern) return out;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (match) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      out.path = reinterpret_cast<const char*>(file);
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  FcFini();
  return out;
}

TtfTextMeasurer::TtfTextMeasurer()
    : TtfTextMeasurer(FindFont("sans-serif:lang=en"), FindFont("sans-serif:lang=zh-tw")) {}

TtfTextMeasurer::TtfTextMeasurer(FontFile primary, FontFile fallback)
    : primary_(std::move(primary)), fallback_(std::move(fallback)) {
  ttf_started_ = TTF_Init() == 0;
  if (!ttf_started_) primary_ = fallback_ = FontFile{};
}

TtfTextMeasurer::~TtfTextMeasurer() {
  for (auto& [size, faces] : faces_) {
    if (faces.primary) TTF_CloseFont(faces.primary);
    if (faces.fallback) TTF_CloseFont(faces.fallback);
  }
  if (ttf_started_) TTF_Quit();
}

TtfTextMeasurer::Faces& TtfTextMeasurer::FacesFor(int font_size) {
  if (font_size < 1) font_size = 1;
  auto it = faces_.find(font_size);
  if (it != faces_.end()) return it->second;
  Faces faces;
  if (!primary_.path.empty())
    faces.primary = TTF_OpenFontIndex(primary_.path.c_str(), font_size, primary_.index);
  if (!fallback_.path.empty())
    faces.fallback = TTF_OpenFontIndex(fallback_.path.c_str(), font_size, fallback_.index);
  return faces_.emplace(font_size, std::move(faces)).first->second;
}

TTF_Font* TtfTextMeasurer::FontFor(char32_t c, int font_size) {
  Faces& f = FacesFor(font_size);
  if (f.primary && (c > 0xFFFF ? TTF_GlyphIsProvided32(f.primary, c) : TTF_GlyphIsProvided(f.primary, static_cast<Uint16>(c))))
    return f.primary;
  return f.fallback ? f.fallback : f.primary;
}

float TtfTextMeasurer::Advance(std::string_view utf8, int font_size) {
  Faces& faces = FacesFor(font_size);
  float width = 0;
  for (size_t i = 0; i < utf8.size();) {
    size_t len = 1;
    char32_t c = quellor::utf8::Decode(utf8, i, len);
    i += len;
    auto cached = faces.advances.find(c);
    if (cached != faces.advances.end()) {
      width += cached->second;
      continue;
    }
    float advance = font_size * 0.5f;
    if (TTF_Font* font = FontFor(c, font_size)) {
      int minx, maxx, miny, maxy, adv;
      if (TTF_GlyphMetrics32(font, c, &minx, &maxx, &miny, &maxy, &adv) == 0) advance = static_cast<float>(adv);
    }
    faces.advances.emplace(c, advance);
    width += advance;
  }
  return width;
}

float TtfTextMeasurer::LineHeight(int font_size) {
  Faces& f = FacesFor(font_size);
  if (f.primary) return static_cast<float>(TTF_FontLineSkip(f.primary));
  if (f.fallback) return static_cast<float>(TTF_FontLineSkip(f.fallback));
  return font_size * 1.17f;
}

std::shared_ptr<TextMeasurer> MakeTextMeasurer() {
  auto ttf = std::make_shared<TtfTextMeasurer>();
  if (ttf->Ok() && ttf->LineHeight(24) > 0) return ttf;
  quellor::DebugLog("Fonts: none could be opened; text sizes are estimates");
  return std::make_shared<EstimateTextMeasurer>();
}

}  // namespace engine::sdl
