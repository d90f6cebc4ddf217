#include "engine/text_layout.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "common/text_utf8.h"

namespace engine {
namespace {

// Emoji outside these ranges, such as U+1F600, count as narrow: they join words when splitting and
// take half the width in the estimate.
bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool InRanges(char32_t c, std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
  for (auto [first, last] : ranges)
    if (c >= first && c <= last) return true;
  return false;
}

// Marks drawn onto the character before them (combining accents, vowel signs, Hebrew
// points, Arabic harakat, Thai tone marks, Hangul vowel and final jamo), joiners,
// variation selectors, skin tones and emoji tags.
bool IsJoining(char32_t c) {
  if (c >= 0x0980 && c <= 0x0D7F) {  // Bengali to Malayalam share one layout of marks
    char32_t o = c & 0x7F;
    return o <= 0x03 || o == 0x3C || (o >= 0x3E && o <= 0x4D) || (o >= 0x55 && o <= 0x57) || o == 0x62 ||
           o == 0x63;
  }
  return InRanges(c, {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
                      {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
                      {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0903},
                      {0x093A, 0x093C}, {0x093E, 0x094F}, {0x0951, 0x0957}, {0x0962, 0x0963}, {0x0D81, 0x0D83},
                      {0x0DCA, 0x0DDF}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x0EB1, 0x0EB1},
                      {0x0EB4, 0x0EBC}, {0x0EC8, 0x0ECD}, {0x102B, 0x103E}, {0x1160, 0x11FF}, {0x17B4, 0x17D3},
                      {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200C, 0x200D}, {0x20D0, 0x20FF}, {0x302A, 0x302F},
                      {0x3099, 0x309A}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0x1F3FB, 0x1F3FF}, {0xE0020, 0xE007F},
                      {0xE0100, 0xE01EF}});
}

// Signs that join the next consonant to the one before (viramas), and the joiner.
bool JoinsNext(char32_t c) {
  if (c >= 0x0900 && c <= 0x0D7F) return (c & 0x7F) == 0x4D;
  return c == 0x200D || c == 0x0DCA || c == 0x0E3A || c == 0x1039 || c == 0x17D2;
}

bool IsRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Byte offsets where text may be cut, from 0 to its size: never inside a character
// with its marks, a conjunct, a joined emoji or a flag's pair of letters.
std::vector<size_t> CutPoints(std::string_view text) {
  std::vector<size_t> cuts{0};
  char32_t prev = 0;
  int indicators = 0;  // regional indicators in a row before this character
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    char32_t c = quellor::utf8::Decode(text, i, len);
    bool pair_open = IsRegionalIndicator(c) && indicators % 2 == 1;
    if (i > 0 && MayCutBetween(prev, c) && !pair_open) cuts.push_back(i);
    indicators = IsRegionalIndicator(c) ? indicators + 1 : 0;
    prev = c;
    i += len;
  }
  if (text.size() > 0) cuts.push_back(text.size());
  return cuts;
}

// A unit that is never split unless it alone is wider than the line: a word with the
// blanks after it, or one wide character, or a line break.
struct Unit {
  size_t run;
  std::string text;
  bool newline = false;
  bool trailing_space = false;
  bool breakable = true;  // a line may end before it
};

std::vector<Unit> Split(const std::vector<TextRun>& runs) {
  std::vector<Unit> units;
  for (size_t r = 0; r < runs.size(); ++r) {
    const std::string& t = runs[r].text;
    Unit word{r, {}};
    // A word continuing from the previous run (no blank between) may not be split off.
    word.breakable = units.empty() || units.back().newline || units.back().trailing_space ||
                     t.empty() || t[0] == ' ';
    auto flush = [&] {
      if (!word.text.empty()) units.push_back(word);
      // Only the first word of a run can be unbreakable; later ones get the default.
      word = Unit{r, {}};
    };
    for (size_t i = 0; i < t.size();) {
      size_t len = 1;
      char32_t c = quellor::utf8::Decode(t, i, len);
      std::string_view bytes(t.data() + i, len);
      if (c == '\n') {
        flush();
        units.push_back(Unit{r, {}, true});
      } else if (c == ' ' || c == '\t') {
        word.text += bytes;
        word.trailing_space = true;
      } else if (IsWide(c)) {
        flush();
        units.push_back(Unit{r, std::string(bytes)});
      } else {
        // Blanks belong to the word before them, so "ab  cd" gives "ab  " and "cd".
        if (word.trailing_space) flush();
        word.text += bytes;
      }
      i += len;
    }
    flush();
  }
  return units;
}

}  // namespace

bool MayCutBetween(char32_t prev, char32_t c) { return !IsJoining(c) && !JoinsNext(prev); }

TextBlock LayoutText(const std::vector<TextRun>& runs, TextMeasurer& measurer, float wrap_width) {
  TextBlock block;
  TextLine line;
  auto line_height_of = [&](size_t run) { return measurer.LineHeight(runs[run].size); };
  auto end_line = [&](float fallback_height) {
    if (line.height == 0) line.height = fallback_height;
    block.width = std::max(block.width, line.width);
    block.height += line.height;
    block.lines.push_back(std::move(line));
    line = TextLine{};
  };
  auto place = [&](size_t run, const std::string& text, float width) {
    if (!line.pieces.empty() && line.pieces.back().run == run) {
      line.pieces.back().text += text;
      line.pieces.back().width += width;
    } else {
      line.pieces.push_back(TextPiece{run, text, line.width, width});
    }
    line.width += width;
    line.height = std::max(line.height, line_height_of(run));
  };
  const bool wrap = wrap_width > 0;
  float last_height = runs.empty() ? 0 : line_height_of(0);
  for (const Unit& u : Split(runs)) {
    last_height = line_height_of(u.run);
    if (u.newline) {
      end_line(last_height);
      continue;
    }
    const int size = runs[u.run].size;
    float width = measurer.Advance(u.text, size);
    if (wrap && u.breakable && line.width > 0 && line.width + width > wrap_width) {
      // Trailing blanks may hang past the edge.
      std::string trimmed = u.text;
      while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.pop_back();
      if (line.width + measurer.Advance(trimmed, size) > wrap_width) end_line(last_height);
    }
    if (wrap && width > wrap_width && line.width == 0) {
      // Break an over-long word between characters (each with its marks).
      std::string part;
      const std::vector<size_t> cuts = CutPoints(u.text);
      for (size_t k = 1; k < cuts.size(); ++k) {
        std::string_view piece(u.text.data() + cuts[k - 1], cuts[k] - cuts[k - 1]);
        std::string next = part + std::string(piece);
        if (!part.empty() && measurer.Advance(next, size) > wrap_width) {
          place(u.run, part, measurer.Advance(part, size));
          end_line(last_height);
          part = std::string(piece);
        } else {
          part = std::move(next);
        }
      }
      if (!part.empty()) place(u.run, part, measurer.Advance(part, size));
      continue;
    }
    place(u.run, u.text, width);
  }
  if (!runs.empty()) end_line(last_height);
  return block;
}

void EllipsizeLines(TextBlock& block, const std::vector<TextRun>& runs, TextMeasurer& measurer, float max_width) {
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  block.width = 0;
  for (TextLine& line : block.lines) {
    // Until the ellipsis is placed: it ends the last piece that keeps some of its text.
    bool cut = line.width > max_width;
    while (cut && !line.pieces.empty()) {
      TextPiece& piece = line.pieces.back();
      const int size = runs[piece.run].size;
      auto ended = [&](size_t at) {
        std::string s = piece.text.substr(0, at);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
        return s.append(kEllipsis);
      };
      auto fits = [&](size_t at) { return piece.x + measurer.Advance(ended(at), size) <= max_width; };
      // The longest start of the piece that fits with the ellipsis (widths grow with
      // the length, so the search halves).
      const std::vector<size_t> cuts = CutPoints(piece.text);
      size_t low = 0, high = cuts.size();
      while (high - low > 1) {
        size_t mid = (low + high) / 2;
        if (fits(cuts[mid])) low = mid;
        else high = mid;
      }
      if ((low == 0 || !fits(cuts[low])) && line.pieces.size() > 1) {
        line.pieces.pop_back();  // nothing of it fits: the piece before takes the ellipsis
        continue;
      }
      piece.text = ended(cuts[low]);
      piece.width = measurer.Advance(piece.text, size);
      line.width = piece.x + piece.width;
      cut = false;
    }
    block.width = std::max(block.width, line.width);
  }
}

// At size 24, one narrow and one wide character give 12 + 24 = 36.
float EstimateTextMeasurer::Advance(std::string_view utf8, int font_size) {
  float width = 0;
  for (size_t i = 0; i < utf8.size();) {
    size_t len = 1;
    char32_t c = quellor::utf8::Decode(utf8, i, len);
    width += (IsWide(c) ? 1.0f : 0.5f) * static_cast<float>(font_size);
    i += len;
  }
  return width;
}

std::vector<TextMeasurer::CharacterSpan> TextMeasurer::CharacterSpans(std::string_view utf8, int font_size) {
  std::vector<CharacterSpan> spans;
  float x = 0;
  for (size_t i = 0, len = 1; i < utf8.size(); i += len) {
    quellor::utf8::Decode(utf8, i, len);
    // The prefix's advance, not the sum of single characters, so that kerning counts.
    const float next = Advance(utf8.substr(0, i + len), font_size);
    spans.push_back({x, next, false});
    x = next;
  }
  return spans;
}

float CaretStop(const std::vector<TextMeasurer::CharacterSpan>& spans, size_t i) {
  if (spans.empty()) return 0;
  if (i < spans.size()) return spans[i].rtl ? spans[i].right : spans[i].left;
  const TextMeasurer::CharacterSpan& last = spans.back();
  return last.rtl ? last.left : last.right;
}

std::vector<std::pair<float, float>> SpanStretches(const std::vector<TextMeasurer::CharacterSpan>& spans,
                                                   size_t from, size_t to) {
  std::vector<std::pair<float, float>> pieces;
  for (size_t i = from; i < std::min(to, spans.size()); ++i) pieces.emplace_back(spans[i].left, spans[i].right);
  std::sort(pieces.begin(), pieces.end());
  std::vector<std::pair<float, float>> merged;
  for (const auto& p : pieces) {
    // Neighbours in the drawing touch; a hair of rounding apart still counts as touching.
    if (!merged.empty() && p.first <= merged.back().second + 0.5f)
      merged.back().second = std::max(merged.back().second, p.second);
    else
      merged.push_back(p);
  }
  return merged;
}

}  // namespace engine
