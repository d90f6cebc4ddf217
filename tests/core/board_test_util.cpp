/*
 * Builds board masks for the tests from rows of text. The first row sets the width, so every other
 * row must be at least as long; no rows give a 0 by 0 mask.
 */
#include "board_test_util.h"

DrawnBoard Draw(const std::vector<std::string>& rows) {
  const int h = static_cast<int>(rows.size());
  const int w = h == 0 ? 0 : static_cast<int>(rows[0].size());
  DrawnBoard board{TBoard_Mask(w, h)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const char c = rows[y][x];
      if (c == '.') continue;
      board.mask.Set(x, y, true);
      if (c == 'A') board.a = {x, y};
      if (c == 'B') board.b = {x, y};
    }
  }
  return board;
}

TBoard_Mask FullBoard() {
  TBoard_Mask mask;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) mask.Set(x, y, true);
  return mask;
}
