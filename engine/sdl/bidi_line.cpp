/*
 * Turns one line of text into embedding levels through FriBidi, then orders runs of those levels
 * for drawing. ResolveBidi asks NeedsBidi first and leaves all levels at 0 when nothing runs right
 * to left. VisualOrder sees only run levels, so the text must already be cut wherever the level
 * changes.
 */
#include "engine/sdl/bidi_line.h"

#include <fribidi.h>

#include <algorithm>

namespace engine::sdl {

bool NeedsBidi(std::u32string_view text) {
  for (char32_t c : text) {
    // Right-to-left letters and numbers, and the marks that open a right-to-left stretch.
    if (FRIBIDI_IS_RTL(fribidi_get_bidi_type(static_cast<FriBidiChar>(c)))) return true;
  }
  return false;
}

BidiLine ResolveBidi(std::u32string_view text) {
  BidiLine line;
  line.levels.assign(text.size(), 0);
  if (text.empty() || !NeedsBidi(text)) return line;
  const auto n = static_cast<FriBidiStrIndex>(text.size());
  std::vector<FriBidiChar> chars(text.begin(), text.end());
  std::vector<FriBidiCharType> types(text.size());
  std::vector<FriBidiBracketType> brackets(text.size());
  std::vector<FriBidiLevel> levels(text.size());
  fribidi_get_bidi_types(chars.data(), n, types.data());
  fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
  // ON lets FriBidi choose the direction from the text and write it back here.
  FriBidiParType direction = FRIBIDI_PAR_ON;
  // 0 signals failure; the line then stays left to right with zero levels.
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, levels.data()) == 0)
    return line;
  line.rtl = FRIBIDI_DIR_TO_LEVEL(direction) == 1;
  const int paragraph = line.rtl ? 1 : 0;
  for (size_t i = 0; i < text.size(); ++i) line.levels[i] = levels[i];
  // Trailing whitespace goes back to the paragraph's level.
  for (size_t i = text.size(); i-- > 0;) {
    FriBidiCharType t = types[i];
    // Marks and isolates are passed over too, so spaces before them are still reached.
    if (!FRIBIDI_IS_SPACE(t) && !FRIBIDI_IS_EXPLICIT_OR_BN(t) && !FRIBIDI_IS_ISOLATE(t)) break;
    line.levels[i] = paragraph;
  }
  return line;
}

std::vector<size_t> VisualOrder(const std::vector<int>& run_levels) {
  std::vector<size_t> order(run_levels.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (run_levels.empty()) return order;
  int highest = *std::max_element(run_levels.begin(), run_levels.end());
  // Without an odd level this stays above highest and nothing is reversed.
  int lowest_odd = highest + 1;
  for (int l : run_levels)
    if (l % 2 == 1) lowest_odd = std::min(lowest_odd, l);
  // Levels 0 1 2 1 0: level 2 reverses a single run, level 1 reverses indices 1 to 3, giving 0 3 2
  // 1 4.
  for (int level = highest; level >= lowest_odd; --level) {
    for (size_t i = 0; i < order.size();) {
      if (run_levels[order[i]] < level) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < order.size() && run_levels[order[end]] >= level) ++end;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(end));
      i = end;
    }
  }
  return order;
}

}  // namespace engine::sdl
