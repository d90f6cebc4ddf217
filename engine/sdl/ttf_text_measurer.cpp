/*
 * Finds fonts through fontconfig, opens them with SDL_ttf and answers how wide characters are and
 * which face draws them. Files are mapped into memory once, text faces are opened once per size,
 * and advances are remembered per size and character. FaceFor makes the choice for both measuring
 * and painting, so the two agree on the face. The colour face is opened at one size and scaled
 * through the returned GlyphFace.
 */
#include "engine/sdl/ttf_text_measurer.h"

#include <SDL_ttf.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/text_utf8.h"
#include "common/debug_log.h"

namespace engine::sdl {

namespace {

// Loading fontconfig's configuration and caches is the slow part of a query: it is
// done once per process and released at exit.
struct FontConfig {
  // A null config makes FindFont return an empty path, which the rest of the code treats as a face
  // that is absent.
  FcConfig* config = FcInitLoadConfigAndFonts();
  ~FontConfig() {
    if (config) FcConfigDestroy(config);
    FcFini();
  }
};

}  // namespace

// Returns the closest installed font, which may not satisfy the pattern, so the constructor has to
// weed out repeated results. An empty path means nothing was found.
FontFile FindFont(const std::string& pattern_text) {
  static FontConfig font_config;
  FcConfig* config = font_config.config;
  FontFile out;
  if (!config) return out;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text.c_str()));
  if (!pattern) return out;
  // Both substitutions must precede FcFontMatch: first the user's configuration rules, then
  // defaults for whatever is still unset.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  if (match) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
      // The string belongs to match, so it is copied before the pattern is destroyed. The index
      // selects a face inside a collection file.
      out.path = reinterpret_cast<const char*>(file);
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return out;
}

namespace {

bool Provides(TTF_Font* font, char32_t c) {
  return font && TTF_GlyphIsProvided32(font, c);
}

// Pictographs that should come from the colour face even when a text face has a
// monochrome form of them.
bool PrefersEmoji(char32_t c) {
  // U+2764, the heart, lies in the second range and so takes the colour face when that face has
  // it.
  return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || c == 0x2B50 ||
         c == 0x2B55;
}

// The colour emoji face only exists at its fixed strikes: open it at the usual one.
constexpr int kEmojiStrike = 109;

}  // namespace

// Measuring and painting both use this test, so they must keep sharing it: a heart followed by
// U+FE0F measures and draws as the heart alone.
bool IsZeroWidth(char32_t c) {
  return (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200B || c == 0x200C || c == 0x200D ||
         c == 0x2060 || c == 0xFEFF || (c >= 0xE0020 && c <= 0xE007F);
}

TtfTextMeasurer::TtfTextMeasurer()
    : TtfTextMeasurer(FindFont("sans-serif:lang=en"), FindFont("sans-serif:lang=zh-tw"),
                      FindFont("sans-serif:lang=zh-cn"), FindFont("emoji:color=true")) {}

TtfTextMeasurer::TtfTextMeasurer(FontFile primary, FontFile fallback)
    : TtfTextMeasurer(std::move(primary), std::move(fallback), FontFile{}, FontFile{}) {}

TtfTextMeasurer::TtfTextMeasurer(FontFile primary, FontFile fallback, FontFile fallback_sc,
                                 FontFile emoji)
    : primary_(std::move(primary)),
      fallback_(std::move(fallback)),
      fallback_sc_(std::move(fallback_sc)),
      emoji_(std::move(emoji)) {
  ttf_started_ = TTF_Init() == 0;
  // With every path cleared no face is ever opened, and measuring falls back to its estimates.
  if (!ttf_started_) {
    primary_ = fallback_ = fallback_sc_ = emoji_ = FontFile{};
    return;
  }
  // The same file as a text face is no colour face (fontconfig's last resort).
  if (emoji_.path == primary_.path || emoji_.path == fallback_.path) emoji_ = FontFile{};
  // The index is compared too, because one collection file can hold both Chinese faces as separate
  // entries.
  if (fallback_sc_.path == fallback_.path && fallback_sc_.index == fallback_.index)
    fallback_sc_ = FontFile{};
  if (!emoji_.path.empty()) {
    emoji_font_ = Open(emoji_, kEmojiStrike);
    // A face with no height at this size is unusable; it is closed below and emoji_strike_ stays
    // 0, which also keeps FaceFor from dividing by it.
    if (emoji_font_) emoji_strike_ = TTF_FontHeight(emoji_font_) > 0 ? kEmojiStrike : 0;
    if (!emoji_strike_ && emoji_font_) {
      TTF_CloseFont(emoji_font_);
      emoji_font_ = nullptr;
    }
  }
}

// Order matters: fonts read from the mapped files, so they close first, then SDL_ttf stops, and
// only then are the mappings removed.
TtfTextMeasurer::~TtfTextMeasurer() {
  for (auto& [size, faces] : faces_) {
    if (faces.primary) TTF_CloseFont(faces.primary);
    if (faces.fallback) TTF_CloseFont(faces.fallback);
    if (faces.fallback_sc) TTF_CloseFont(faces.fallback_sc);
  }
  if (emoji_font_) TTF_CloseFont(emoji_font_);
  if (ttf_started_) TTF_Quit();
  for (auto& [path, file] : mapped_)
    if (file.data) munmap(file.data, file.size);
}

TTF_Font* TtfTextMeasurer::Open(const FontFile& file, int size) {
  // Every size of every face reads the same few files: map each once and open the
  // faces from memory (the CJK collection is large, and reads are many).
  auto it = mapped_.find(file.path);
  if (it == mapped_.end()) {
    Mapped m;
    int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0) {
      void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        m.data = p;
        m.size = static_cast<size_t>(st.st_size);
      }
    }
    // A mapping stays valid after its descriptor is closed.
    if (fd >= 0) ::close(fd);
    // Failures are recorded as well, with null data, so later sizes go straight to opening by
    // path.
    it = mapped_.emplace(file.path, m).first;
  }
  if (!it->second.data) return TTF_OpenFontIndex(file.path.c_str(), size, file.index);
  SDL_RWops* rw = SDL_RWFromConstMem(it->second.data, static_cast<int>(it->second.size));
  // The 1 hands the stream to the font, which closes it; the mapped bytes remain owned by mapped_.
  return rw ? TTF_OpenFontIndexRW(rw, 1, size, file.index) : nullptr;
}

// Sizes below 1 share the entry for 1. Faces that failed to open are kept as null and not retried.
TtfTextMeasurer::Faces& TtfTextMeasurer::FacesFor(int font_size) {
  if (font_size < 1) font_size = 1;
  auto it = faces_.find(font_size);
  if (it != faces_.end()) return it->second;
  Faces faces;
  if (!primary_.path.empty())
    faces.primary = Open(primary_, font_size);
  if (!fallback_.path.empty())
    faces.fallback = Open(fallback_, font_size);
  if (!fallback_sc_.path.empty())
    faces.fallback_sc = Open(fallback_sc_, font_size);
  return faces_.emplace(font_size, std::move(faces)).first->second;
}

TTF_Font* TtfTextMeasurer::FontFor(char32_t c, int font_size) {
  return FaceFor(c, font_size).font;
}

// Order of choice: colour face for pictographs, then the primary, fallback and simplified Chinese
// faces, then colour for anything they lack. If no face has the character, the first open text
// face draws its missing-glyph shape. The font is null when no text face is open either, so
// callers must check it.
GlyphFace TtfTextMeasurer::FaceFor(char32_t c, int font_size) {
  Faces& f = FacesFor(font_size);
  // Size 24 from a strike of 109 gives about 0.22; callers multiply metrics and pictures by it.
  float emoji_scale = emoji_strike_ ? static_cast<float>(font_size < 1 ? 1 : font_size) / emoji_strike_ : 1;
  if (emoji_font_ && PrefersEmoji(c) && Provides(emoji_font_, c)) return {emoji_font_, emoji_scale, true};
  for (TTF_Font* font : {f.primary, f.fallback, f.fallback_sc})
    if (Provides(font, c)) return {font, 1, false};
  if (Provides(emoji_font_, c)) return {emoji_font_, emoji_scale, true};
  if (f.primary) return {f.primary, 1, false};
  return {f.fallback ? f.fallback : f.fallback_sc, 1, false};
}

// Adds up single advances without kerning, which is what lets each one be cached by character. The
// reference to faces survives the FaceFor call because that looks up the same size, already
// present.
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
    // Half the font size is the guess when no face or metrics exist: 12 for size 24.
    float advance = IsZeroWidth(c) ? 0 : font_size * 0.5f;
    GlyphFace face = FaceFor(c, font_size);
    if (face.font && !IsZeroWidth(c)) {
      int minx, maxx, miny, maxy, adv;
      if (TTF_GlyphMetrics32(face.font, c, &minx, &maxx, &miny, &maxy, &adv) == 0)
        advance = static_cast<float>(adv) * face.scale;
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
  // With neither main face open, size 24 is estimated at 28.08.
  return font_size * 1.17f;
}

// Callers get a usable measurer either way, but the estimating one has no faces to paint with.
std::shared_ptr<TextMeasurer> MakeTextMeasurer() {
  auto ttf = std::make_shared<TtfTextMeasurer>();
  if (ttf->Ok() && ttf->LineHeight(24) > 0) return ttf;
  quellor::DebugLog("Fonts: none could be opened; text sizes are estimates");
  return std::make_shared<EstimateTextMeasurer>();
}

}  // namespace engine::sdl
