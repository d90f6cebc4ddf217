#include "engine/sdl/ttf_text_measurer.h"

#include <SDL_ttf.h>
#include <fcntl.h>
#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif
#include <hb.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "common/debug_log.h"
#include "common/text_utf8.h"
#include "engine/sdl/bidi_line.h"

namespace engine::sdl {

namespace {

#ifdef __EMSCRIPTEN__
// The page ships its own faces (subset to the game's texts and common names) in one
// folder of its file system; there is no fontconfig to ask.
constexpr const char* kWebFontFolder = "/quellor/fonts/";

}  // namespace

FontFile FindFont(const std::string&) { return {}; }
FontFile FindFamily(const std::string&) { return {}; }
FontFile FindFontWith(char32_t) { return {}; }

#else
// Loading fontconfig's configuration and caches is the slow part of a query: it is
// done once per process and released at exit.
struct FontConfig {
  FcConfig* config = FcInitLoadConfigAndFonts();
  ~FontConfig() {
    if (config) FcConfigDestroy(config);
    FcFini();
  }
};

FcConfig* Config() {
  static FontConfig font_config;
  return font_config.config;
}

// fontconfig's best match for the pattern; with family set, only a face of that family.
FontFile Match(FcPattern* pattern, const char* family = nullptr) {
  FontFile out;
  FcConfig* config = Config();
  if (!config || !pattern) return out;
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  if (!match) return out;
  bool wanted = !family;
  FcChar8* name = nullptr;
  for (int i = 0; !wanted && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
    wanted = name && FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0;
  FcChar8* file = nullptr;
  int index = 0;
  if (wanted && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
    out.path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
  }
  FcPatternDestroy(match);
  return out;
}

}  // namespace

FontFile FindFont(const std::string& pattern_text) {
  if (!Config()) return {};
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text.c_str()));
  FontFile out = Match(pattern);
  if (pattern) FcPatternDestroy(pattern);
  return out;
}

FontFile FindFamily(const std::string& family) {
  if (!Config()) return {};
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FontFile out = Match(pattern, family.c_str());
  FcPatternDestroy(pattern);
  return out;
}

FontFile FindFontWith(char32_t c) {
  if (!Config()) return {};
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, static_cast<FcChar32>(c));
  FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
  FcCharSetDestroy(wanted);
  FontFile out = Match(pattern);
  FcPatternDestroy(pattern);
  return out;
}

#endif

namespace {

// Pictographs that should come from the colour face even when a text face has a
// monochrome form of them.
bool PrefersEmoji(char32_t c) {
  return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || c == 0x2B50 ||
         c == 0x2B55;
}

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// The colour emoji face only exists at its fixed strikes: open it at the usual one.
constexpr int kEmojiStrike = 109;
// Which characters a face has does not depend on its size: one size answers.
constexpr int kProbeSize = 16;

// Faces of single scripts, tried after the Latin face in this order.
const char* const kScriptFamilies[] = {
    "Noto Sans Arabic",   "Noto Sans Hebrew",   "Noto Sans Devanagari", "Noto Sans Bengali",
    "Noto Sans Tamil",    "Noto Sans Thai",     "Noto Sans Armenian",   "Noto Sans Georgian",
    "Noto Sans Ethiopic", "Noto Sans Khmer",    "Noto Sans Lao",        "Noto Sans Sinhala",
};

// Han, kana, Hangul and Bopomofo are shaped alike: a name mixing them is one run.
hb_script_t ShapingScript(hb_script_t script) {
  switch (script) {
    case HB_SCRIPT_HIRAGANA:
    case HB_SCRIPT_KATAKANA:
    case HB_SCRIPT_HANGUL:
    case HB_SCRIPT_BOPOMOFO:
      return HB_SCRIPT_HAN;
    default:
      return script;
  }
}

bool Same(const FontFile& a, const FontFile& b) { return a.path == b.path && a.index == b.index; }

}  // namespace

bool IsZeroWidth(char32_t c) {
  return (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200B || c == 0x200C || c == 0x200D ||
         c == 0x2060 || c == 0xFEFF || (c >= 0xE0020 && c <= 0xE007F);
}

FontSet FontSet::System() {
#ifdef __EMSCRIPTEN__
  static const FontSet system = [] {
    const std::string folder = kWebFontFolder;
    FontSet s;
    s.latin = {folder + "sans.woff", 0};
    for (const char* face : {"sans-arabic.woff", "sans-hebrew.woff"}) s.scripts.push_back({folder + face, 0});
    s.han_traditional = {folder + "sans-han-tc.woff", 0};
    s.han_simplified = {folder + "sans-han-sc.woff", 0};
    return s;
  }();
  return system;
#else
  static const FontSet system = [] {
    FontSet s;
    s.latin = FindFont("sans-serif:lang=en");
    for (const char* family : kScriptFamilies)
      if (FontFile f = FindFamily(family); !f.path.empty()) s.scripts.push_back(f);
    s.han_traditional = FindFont("sans-serif:lang=zh-tw");
    s.han_simplified = FindFont("sans-serif:lang=zh-cn");
    s.korean = FindFont("sans-serif:lang=ko");
    s.japanese = FindFont("sans-serif:lang=ja");
    s.emoji = FindFont("emoji:color=true");
    s.find_more = true;
    return s;
  }();
  return system;
#endif
}

TtfTextMeasurer::TtfTextMeasurer() : TtfTextMeasurer(FontSet::System()) {}

TtfTextMeasurer::TtfTextMeasurer(FontFile primary, FontFile fallback)
    : TtfTextMeasurer([&] {
        FontSet s;
        s.latin = std::move(primary);
        s.scripts.push_back(std::move(fallback));
        return s;
      }()) {}

TtfTextMeasurer::TtfTextMeasurer(const FontSet& fonts) : find_more_(fonts.find_more) {
  ttf_started_ = TTF_Init() == 0;
  if (!ttf_started_) return;
  auto text_face = [&](const FontFile& f) {
    if (f.path.empty()) return -1;
    int slot = AddSlot(f);
    if (std::find(order_.begin(), order_.end(), slot) == order_.end()) order_.push_back(slot);
    return slot;
  };
  text_face(fonts.latin);
  for (const FontFile& f : fonts.scripts) text_face(f);
  han_traditional_ = text_face(fonts.han_traditional);
  han_simplified_ = text_face(fonts.han_simplified);
  korean_ = text_face(fonts.korean);
  japanese_ = text_face(fonts.japanese);
  // The same file as a text face is no colour face (fontconfig's last resort).
  bool emoji_is_text = false;
  for (int slot : order_) emoji_is_text = emoji_is_text || slots_[static_cast<size_t>(slot)].file.path == fonts.emoji.path;
  if (!fonts.emoji.path.empty() && !emoji_is_text) {
    int slot = AddSlot(fonts.emoji, true);
    Slot& s = slots_[static_cast<size_t>(slot)];
    s.probe = Open(s.file, kEmojiStrike);
    if (s.probe && TTF_FontHeight(s.probe) > 0) emoji_ = slot;
  }
  // Faces that cannot be opened are left out.
  order_.erase(std::remove_if(order_.begin(), order_.end(),
                              [&](int slot) {
                                Covers(slot, ' ');  // opens its probe
                                return !slots_[static_cast<size_t>(slot)].probe;
                              }),
               order_.end());
  for (int* role : {&han_traditional_, &han_simplified_, &korean_, &japanese_})
    if (std::find(order_.begin(), order_.end(), *role) == order_.end()) *role = -1;
}

TtfTextMeasurer::~TtfTextMeasurer() {
  for (Slot& slot : slots_) {
    for (auto& [size, font] : slot.sizes)
      if (font && font != slot.probe) TTF_CloseFont(font);
    if (slot.probe) TTF_CloseFont(slot.probe);
  }
  if (ttf_started_) TTF_Quit();
  for (auto& [path, file] : mapped_)
    if (file.data) munmap(file.data, file.size);
}

int TtfTextMeasurer::AddSlot(const FontFile& file, bool color) {
  for (size_t i = 0; i < slots_.size(); ++i)
    if (Same(slots_[i].file, file)) return static_cast<int>(i);
  Slot slot;
  slot.file = file;
  slot.color = color;
  slots_.push_back(std::move(slot));
  return static_cast<int>(slots_.size() - 1);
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
    if (fd >= 0) ::close(fd);
    it = mapped_.emplace(file.path, m).first;
  }
  if (!it->second.data) return TTF_OpenFontIndex(file.path.c_str(), size, file.index);
  SDL_RWops* rw = SDL_RWFromConstMem(it->second.data, static_cast<int>(it->second.size));
  return rw ? TTF_OpenFontIndexRW(rw, 1, size, file.index) : nullptr;
}

bool TtfTextMeasurer::Covers(int slot, char32_t c) {
  if (slot < 0) return false;
  Slot& s = slots_[static_cast<size_t>(slot)];
  if (!s.probe) s.probe = Open(s.file, kProbeSize);
  return s.probe && TTF_GlyphIsProvided32(s.probe, c);
}

GlyphFace TtfTextMeasurer::Face(int slot, int font_size) {
  Slot& s = slots_[static_cast<size_t>(slot)];
  if (s.color) return {s.probe, static_cast<float>(font_size) / kEmojiStrike, true};
  auto it = s.sizes.find(font_size);
  if (it == s.sizes.end()) it = s.sizes.emplace(font_size, Open(s.file, font_size)).first;
  return {it->second, 1, false};
}

int TtfTextMeasurer::SlotFor(char32_t c, int script, bool beside_kana, bool beside_hangul) {
  auto first_having = [&](std::initializer_list<int> slots) {
    for (int s : slots)
      if (Covers(s, c)) return s;
    return -1;
  };
  int slot = -1;
  if (script == HB_SCRIPT_HANGUL) slot = first_having({korean_});
  else if (script == HB_SCRIPT_HIRAGANA || script == HB_SCRIPT_KATAKANA) slot = first_having({japanese_});
  else if (script == HB_SCRIPT_HAN)
    slot = beside_kana     ? first_having({japanese_, han_traditional_, han_simplified_})
           : beside_hangul ? first_having({korean_, han_traditional_, han_simplified_})
                           : first_having({han_traditional_, han_simplified_});
  if (slot >= 0) return slot;
  for (int s : order_)
    if (Covers(s, c)) return s;
  if (Covers(emoji_, c)) return emoji_;
  if (!find_more_ || IsZeroWidth(c)) return -1;
  auto found = found_.find(c);
  if (found != found_.end()) return found->second;
  slot = -1;
  if (FontFile f = FindFontWith(c); !f.path.empty()) {
    const size_t before = slots_.size();
    slot = AddSlot(f);
    if (static_cast<size_t>(slot) == before) order_.push_back(slot);  // a new face
    if (!Covers(slot, c) || slots_[static_cast<size_t>(slot)].color) slot = -1;
  }
  found_.emplace(c, slot);
  return slot;
}

std::vector<TtfTextMeasurer::Item> TtfTextMeasurer::Itemize(std::string_view utf8) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  std::u32string chars;
  std::vector<size_t> starts;
  std::vector<hb_script_t> scripts;
  bool beside_kana = false, beside_hangul = false;
  for (size_t i = 0, len = 1; i < utf8.size(); i += len) {
    char32_t c = quellor::utf8::Decode(utf8, i, len);
    hb_script_t script = hb_unicode_script(unicode, c);
    beside_kana = beside_kana || script == HB_SCRIPT_HIRAGANA || script == HB_SCRIPT_KATAKANA;
    beside_hangul = beside_hangul || script == HB_SCRIPT_HANGUL;
    chars.push_back(c);
    starts.push_back(i);
    scripts.push_back(script);
  }
  starts.push_back(utf8.size());
  const BidiLine bidi = ResolveBidi(chars);

  // A new item where the face, the level or the script changes. Marks and joiners stay
  // with the character before them, and so do spaces, digits and punctuation when its
  // face has them.
  std::vector<Item> items;
  int current = -1;
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (IsControl(c)) continue;
    const hb_script_t script = scripts[i];
    const bool inherited = script == HB_SCRIPT_INHERITED || IsZeroWidth(c);
    const bool common = script == HB_SCRIPT_COMMON || script == HB_SCRIPT_UNKNOWN;
    int slot = -1;
    if (PrefersEmoji(c) && Covers(emoji_, c)) slot = emoji_;
    else if (current >= 0 && (inherited || (common && Covers(current, c)))) slot = current;
    else slot = SlotFor(c, script, beside_kana, beside_hangul);
    if (slot < 0) slot = order_.front();  // no face has it: the first face's box
    current = slot;
    const bool strong = !inherited && !common;
    if (items.empty() || items.back().slot != slot || items.back().level != bidi.levels[i] ||
        (strong && items.back().script != HB_SCRIPT_INVALID &&
         ShapingScript(static_cast<hb_script_t>(items.back().script)) != ShapingScript(script))) {
      items.push_back(Item{{}, starts[i], slot, bidi.levels[i], HB_SCRIPT_INVALID});
    }
    if (strong && items.back().script == HB_SCRIPT_INVALID) items.back().script = script;
    items.back().text.append(utf8.substr(starts[i], starts[i + 1] - starts[i]));
  }
  return items;
}

std::vector<ShapedRun> TtfTextMeasurer::Shape(std::string_view utf8, int font_size, int style) {
  std::vector<ShapedRun> visual;
  if (order_.empty()) return visual;
  font_size = std::max(1, font_size);
  std::vector<Item> items = Itemize(utf8);
  std::vector<int> levels;
  for (const Item& item : items) levels.push_back(item.level);
  for (size_t i : VisualOrder(levels)) {
    Item& item = items[i];
    ShapedRun run;
    run.text = std::move(item.text);
    run.start = item.start;
    run.face = Face(item.slot, font_size);
    run.rtl = item.level % 2 == 1;
    if (item.script != HB_SCRIPT_INVALID)
      hb_tag_to_string(hb_script_to_iso15924_tag(static_cast<hb_script_t>(item.script)), run.script);
    run.script[4] = 0;
    if (run.face.font) {
      Prepare(run, style);
      int w = 0, h = 0;
      if (TTF_SizeUTF8(run.face.font, run.text.c_str(), &w, &h) == 0) run.width = static_cast<float>(w) * run.face.scale;
    }
    visual.push_back(std::move(run));
  }
  return visual;
}

void TtfTextMeasurer::Prepare(const ShapedRun& run, int style) {
  TTF_Font* font = run.face.font;
  if (!font) return;
  if (!run.face.color && TTF_GetFontStyle(font) != style) TTF_SetFontStyle(font, style);
  TTF_SetFontDirection(font, run.rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
  TTF_SetFontScriptName(font, run.script);
}

float TtfTextMeasurer::Advance(std::string_view utf8, int font_size) {
  if (utf8.empty()) return 0;
  font_size = std::max(1, font_size);
  auto& cache = advances_[font_size];
  auto cached = cache.find(std::string(utf8));
  if (cached != cache.end()) return cached->second;
  float width = 0;
  if (order_.empty()) {
    width = EstimateTextMeasurer().Advance(utf8, font_size);
  } else {
    for (const ShapedRun& run : Shape(utf8, font_size)) width += run.width;
  }
  // Layout asks about the same words again and again; a bound keeps odd texts from
  // growing the cache for ever.
  if (cache.size() > 20000) cache.clear();
  cache.emplace(std::string(utf8), width);
  return width;
}

std::vector<float> TtfTextMeasurer::CharacterWidths(const ShapedRun& run) {
  std::vector<size_t> starts;  // byte offset of each code point of the run
  for (size_t k = 0, len = 1; k < run.text.size(); k += len) {
    quellor::utf8::Decode(run.text, k, len);
    starts.push_back(k);
  }
  std::vector<float> widths(starts.size(), 0);
  if (starts.empty()) return widths;
  // The run's face file, to shape it with HarfBuzz as SDL_ttf did and read its clusters.
  const FontFile* file = nullptr;
  for (const Slot& slot : slots_) {
    for (const auto& [size, font] : slot.sizes)
      if (font == run.face.font) file = &slot.file;
  }
  auto mapped = file ? mapped_.find(file->path) : mapped_.end();
  std::vector<float> cluster(run.text.size() + 1, 0);
  float total = 0;
  if (mapped != mapped_.end() && mapped->second.data) {
    hb_blob_t* blob = hb_blob_create(static_cast<const char*>(mapped->second.data),
                                     static_cast<unsigned>(mapped->second.size), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(file->index));
    hb_font_t* font = hb_font_create(face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, run.text.data(), static_cast<int>(run.text.size()), 0, -1);
    hb_buffer_set_direction(buffer, run.rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, hb_script_from_string(run.script, 4));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, &count);
    for (unsigned g = 0; g < count; ++g) {
      const float advance = static_cast<float>(position[g].x_advance);
      cluster[std::min<size_t>(info[g].cluster, run.text.size())] += advance;
      total += advance;
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
  if (total <= 0) {
    // No face to shape with: an even share each.
    for (float& w : widths) w = run.width / static_cast<float>(widths.size());
    return widths;
  }
  // A cluster (a ligature, a letter with its marks) is shared evenly by its characters;
  // the font's units are brought to the width SDL_ttf measured.
  for (size_t i = 0; i < starts.size();) {
    size_t j = i + 1;
    while (j < starts.size() && cluster[starts[j]] == 0) ++j;  // no glyph starts there
    const float share = cluster[starts[i]] / total * run.width / static_cast<float>(j - i);
    for (size_t k = i; k < j; ++k) widths[k] = share;
    i = j;
  }
  return widths;
}

std::vector<TextMeasurer::CharacterSpan> TtfTextMeasurer::CharacterSpans(std::string_view utf8, int font_size) {
  if (order_.empty()) return TextMeasurer::CharacterSpans(utf8, font_size);
  font_size = std::max(1, font_size);
  // Code point index of every byte offset that starts one.
  std::unordered_map<size_t, size_t> index_of;
  size_t count = 0;
  for (size_t i = 0, len = 1; i < utf8.size(); i += len, ++count) {
    quellor::utf8::Decode(utf8, i, len);
    index_of[i] = count;
  }
  std::vector<CharacterSpan> spans(count);
  std::vector<bool> placed(count, false);
  float x = 0;
  for (const ShapedRun& run : Shape(utf8, font_size)) {
    const std::vector<float> widths = CharacterWidths(run);
    // The run's text skips control characters: walk the line beside it.
    size_t at = run.start, n = 0;
    float before = 0;  // width of the run's characters before this one
    for (size_t k = 0, len = 1; k < run.text.size(); k += len, ++n) {
      quellor::utf8::Decode(run.text, k, len);
      size_t line_len = 1;
      while (at < utf8.size() && IsControl(quellor::utf8::Decode(utf8, at, line_len))) at += line_len;
      auto found = index_of.find(at);
      at += len;
      // The run's last character ends exactly at its measured width (no rounding).
      const float a = before, b = n + 1 == widths.size() ? run.width : before + widths[n];
      before = b;
      if (found == index_of.end()) continue;
      CharacterSpan& span = spans[found->second];
      span.rtl = run.rtl;
      span.left = run.rtl ? x + run.width - b : x + a;
      span.right = run.rtl ? x + run.width - a : x + b;
      placed[found->second] = true;
    }
    x += run.width;
  }
  // Characters drawn as nothing (controls) sit where the one before them ends.
  for (size_t i = 0; i < count; ++i) {
    if (placed[i]) continue;
    const float edge = i == 0 ? 0 : (spans[i - 1].rtl ? spans[i - 1].left : spans[i - 1].right);
    spans[i] = {edge, edge, i > 0 && spans[i - 1].rtl};
  }
  return spans;
}

float TtfTextMeasurer::LineHeight(int font_size) {
  font_size = std::max(1, font_size);
  if (order_.empty()) return font_size * 1.17f;
  GlyphFace face = Face(order_.front(), font_size);
  return face.font ? static_cast<float>(TTF_FontLineSkip(face.font)) : font_size * 1.17f;
}

float TtfTextMeasurer::Ascent(int font_size) {
  font_size = std::max(1, font_size);
  if (order_.empty()) return static_cast<float>(font_size);
  GlyphFace face = Face(order_.front(), font_size);
  return face.font ? static_cast<float>(TTF_FontAscent(face.font)) : static_cast<float>(font_size);
}

std::shared_ptr<TextMeasurer> MakeTextMeasurer() {
  auto ttf = std::make_shared<TtfTextMeasurer>();
  if (ttf->Ok() && ttf->LineHeight(24) > 0) return ttf;
  quellor::DebugLog("Fonts: none could be opened; text sizes are estimates");
  return std::make_shared<EstimateTextMeasurer>();
}

}  // namespace engine::sdl
