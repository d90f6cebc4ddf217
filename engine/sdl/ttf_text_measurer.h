#pragma once
// Text measurement with the real fonts through SDL_ttf (no window needed), shaped by
// HarfBuzz (through SDL_ttf) with right-to-left runs ordered by the bidirectional
// algorithm. SDL_ttf has no fallback of its own, so a line is cut here into runs of
// one face, one direction and one script: the Latin face, faces for Arabic, Hebrew,
// Indic and other scripts, the Korean, Japanese, Traditional and Simplified Chinese
// faces of the CJK collection, the colour emoji face, and for anything else the face
// fontconfig finds with the character. The SDL backend draws the very runs Shape()
// returns, so measured and drawn text agree.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/text_measurer.h"

typedef struct _TTF_Font TTF_Font;

namespace engine::sdl {

struct FontFile {
  std::string path;
  int index = 0;
};

// The face a run is drawn with. Colour emoji come in one fixed strike: the run is
// rendered at the strike's size and scaled by scale; other faces are opened at the
// wanted size (scale 1).
struct GlyphFace {
  TTF_Font* font = nullptr;
  float scale = 1;
  bool color = false;
};

// A stretch of a line drawn with one face, in one direction and one script.
struct ShapedRun {
  std::string text;   // UTF-8 in logical order, without control characters
  size_t start = 0;   // byte offset of its first character in the shaped text
  GlyphFace face;     // the first face when none has the characters (drawn as boxes)
  bool rtl = false;
  char script[5] = "Zyyy";  // ISO 15924
  float width = 0;          // advance at the size shaped
};

// Characters that take no room of their own (variation selectors, joiners).
bool IsZeroWidth(char32_t c);

// The file and face index fontconfig picks for a pattern such as
// "sans-serif:lang=zh-tw"; empty path when there is none.
FontFile FindFont(const std::string& pattern);
// The face of exactly this family ("Noto Sans Arabic"); empty path when fontconfig
// knows none (its nearest match of another family is not taken).
FontFile FindFamily(const std::string& family);
// A face that has c, preferring sans-serif ones; empty path when none has it.
FontFile FindFontWith(char32_t c);

// The faces a measurer draws with, in order of preference.
struct FontSet {
  FontFile latin;                 // first: Latin, Greek, Cyrillic
  std::vector<FontFile> scripts;  // then faces of single scripts (Arabic, Hebrew...)
  // Han characters take the Japanese face beside kana, the Korean one beside Hangul,
  // else the Traditional and then the Simplified Chinese one.
  FontFile han_traditional, han_simplified, korean, japanese;
  FontFile emoji;           // colour pictographs
  bool find_more = false;   // ask fontconfig for characters no face above has
  // Every face found on this system.
  static FontSet System();
};

class TtfTextMeasurer : public TextMeasurer {
 public:
  // The system's faces (FontSet::System()); Ok() is false when none can be opened.
  TtfTextMeasurer();
  // Just these two faces, in this order.
  TtfTextMeasurer(FontFile primary, FontFile fallback);
  explicit TtfTextMeasurer(const FontSet& fonts);
  ~TtfTextMeasurer() override;
  TtfTextMeasurer(const TtfTextMeasurer&) = delete;
  TtfTextMeasurer& operator=(const TtfTextMeasurer&) = delete;

  bool Ok() const { return !order_.empty(); }
  float Advance(std::string_view utf8, int font_size) override;
  float LineHeight(int font_size) override;
  // From the shaped runs in drawing order: a right-to-left run's characters are laid
  // from its right edge.
  std::vector<CharacterSpan> CharacterSpans(std::string_view utf8, int font_size) override;
  // The first face's ascent at font_size (a line's baseline is placed by it).
  float Ascent(int font_size);

  // One line (no line breaks) cut into runs, in drawing order from left to right,
  // shaped at font_size with the TTF_STYLE_* bits in style.
  std::vector<ShapedRun> Shape(std::string_view utf8, int font_size, int style = 0);
  // Sets the run's face to shape it as Shape() did (direction, script, style): call
  // before drawing it with SDL_ttf.
  void Prepare(const ShapedRun& run, int style);

 private:
  struct Slot {
    FontFile file;
    bool color = false;
    TTF_Font* probe = nullptr;  // any size: for asking which characters it has
    std::map<int, TTF_Font*> sizes;
  };
  // A stretch of one face, bidirectional level and script, in logical order.
  struct Item {
    std::string text;
    size_t start = 0;
    int slot = 0, level = 0;
    int script = 0;  // HarfBuzz's; HB_SCRIPT_INVALID until a letter decides
  };
  std::vector<Item> Itemize(std::string_view utf8);
  int AddSlot(const FontFile& file, bool color = false);
  bool Covers(int slot, char32_t c);
  // The slot for c where no neighbour decides; -1 when no face has it.
  int SlotFor(char32_t c, int script, bool beside_kana, bool beside_hangul);
  GlyphFace Face(int slot, int font_size);
  // Width of each code point of a run in logical order (summing to its width), from
  // HarfBuzz's clusters: a ligature's width is shared by its characters.
  std::vector<float> CharacterWidths(const ShapedRun& run);
  TTF_Font* Open(const FontFile& file, int size);

  struct Mapped {
    void* data = nullptr;
    size_t size = 0;
  };
  std::map<std::string, Mapped> mapped_;  // font files, mapped while faces use them

  std::vector<Slot> slots_;
  std::vector<int> order_;  // text faces in order of preference
  int han_traditional_ = -1, han_simplified_ = -1, korean_ = -1, japanese_ = -1, emoji_ = -1;
  bool find_more_ = false;
  std::unordered_map<char32_t, int> found_;  // fontconfig's answers, -1 for none
  std::map<int, std::unordered_map<std::string, float>> advances_;  // per size
  bool ttf_started_ = false;
};

// A measurer with the real fonts when they can be opened, else the estimate (with one
// debug-log line).
std::shared_ptr<TextMeasurer> MakeTextMeasurer();

}  // namespace engine::sdl
