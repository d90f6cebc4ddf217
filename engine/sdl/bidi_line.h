#pragma once
// The Unicode bidirectional algorithm for one line (FriBidi): the embedding level of
// every character, and the left-to-right order in which runs of one level are drawn.

#include <cstddef>
#include <string_view>
#include <vector>

namespace engine::sdl {

struct BidiLine {
  std::vector<int> levels;  // per code point; odd levels run right to left
  bool rtl = false;         // the paragraph's direction (its first strong character)
};

// Levels of a line whose direction follows its first strong character (left to right
// when it has none); whitespace at its end takes the paragraph's level.
BidiLine ResolveBidi(std::u32string_view text);

// True when text holds a character that is written right to left (or a mark opening
// a right-to-left stretch): without one every level is 0.
bool NeedsBidi(std::u32string_view text);

// Indices of runs in drawing order, left to right, for runs in logical order with
// these levels: from the highest level down to the lowest odd one, every stretch at
// that level or above is reversed.
std::vector<size_t> VisualOrder(const std::vector<int>& run_levels);

}  // namespace engine::sdl
