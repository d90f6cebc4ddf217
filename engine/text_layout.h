#pragma once
// Breaks runs of text into lines: at explicit line breaks, and when a wrap width is
// given, between words or between wide (CJK) characters; a word longer than a line
// is broken between characters. Lines too wide for a box may end with an ellipsis.

#include <string>
#include <vector>

#include "engine/rich_text.h"
#include "engine/text_measurer.h"

namespace engine {

struct TextPiece {
  size_t run = 0;  // index into the runs
  std::string text;
  float x = 0, width = 0;
};

struct TextLine {
  std::vector<TextPiece> pieces;
  float width = 0, height = 0;
};

struct TextBlock {
  std::vector<TextLine> lines;
  float width = 0, height = 0;
};

TextBlock LayoutText(const std::vector<TextRun>& runs, TextMeasurer& measurer, float wrap_width);

// Cuts every line wider than max_width at the last place where the rest and an
// ellipsis ("…") fit, never inside a character with its marks or a joined emoji.
void EllipsizeLines(TextBlock& block, const std::vector<TextRun>& runs, TextMeasurer& measurer, float max_width);

// True when a cut may fall between prev and c (c does not join the character before).
bool MayCutBetween(char32_t prev, char32_t c);

}  // namespace engine
