#pragma once
// Rich text: <size=N>...</size>, <color=#RRGGBB[AA]> or <color=name>...</color>,
// <b>...</b> and <i>...</i>, nestable. A tag that is malformed or not closed is shown
// as it stands. With rich text off the whole text is one plain run.

#include <string>
#include <string_view>
#include <vector>

#include "engine/geometry.h"

namespace engine {

struct TextRun {
  std::string text;
  int size = 0;
  Color color;
  bool bold = false, italic = false;
};

std::vector<TextRun> ParseRichText(std::string_view text, int base_size, Color base_color,
                                   bool rich);
// The text as shown, tags removed.
std::string PlainText(std::string_view text, bool rich);
// Colour from "#RGB", "#RRGGBB", "#RRGGBBAA" or a basic name ("red", "white"...).
bool ParseColor(std::string_view text, Color& out);

}  // namespace engine
