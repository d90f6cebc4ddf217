/*
 * Splits runs into units that should stay whole and fills lines with them. Split decides where a
 * line may end; LayoutText measures each unit, ends the line when the unit does not fit, and
 * merges neighbours of one run into a single piece. The estimate measurer shares the
 * wide-character test used for splitting.
 */
#include "engine/text_layout.h"

#include <algorithm>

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

TextBlock LayoutText(const std::vector<TextRun>& runs, TextMeasurer& measurer, float wrap_width) {
  TextBlock block;
  TextLine line;
  auto line_height_of = [&](size_t run) { return measurer.LineHeight(runs[run].size); };
  auto end_line = [&](float fallback_height) {
    // A line without pieces, as between two line breaks, takes the height of the run at that
    // point.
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
      // With a wrap width of 100 and 80 used, a word of 25 that is 20 without its blanks still
      // fits. The line then measures 105, so a block can be wider than the wrap width.
      if (line.width + measurer.Advance(trimmed, size) > wrap_width) end_line(last_height);
    }
    if (wrap && width > wrap_width && line.width == 0) {
      // Break an over-long word between characters.
      std::string part;
      for (size_t i = 0; i < u.text.size();) {
        size_t len = 1;
        quellor::utf8::Decode(u.text, i, len);
        std::string next = part + u.text.substr(i, len);
        // A part takes at least one character, even one wider than the line, so no empty line is
        // made. At 10 per character and a wrap width of 35, parts hold three characters.
        if (!part.empty() && measurer.Advance(next, size) > wrap_width) {
          place(u.run, part, measurer.Advance(part, size));
          end_line(last_height);
          part = u.text.substr(i, len);
        } else {
          part = std::move(next);
        }
        i += len;
      }
      // The rest stays on an open line, so the next unit can follow it.
      if (!part.empty()) place(u.run, part, measurer.Advance(part, size));
      continue;
    }
    place(u.run, u.text, width);
  }
  // Text ending in a line break gets an empty line after it, and runs without text still give one
  // line; no runs at all give an empty block.
  if (!runs.empty()) end_line(last_height);
  return block;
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

}  // namespace engine
