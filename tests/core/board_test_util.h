#pragma once
// Boards drawn as text: one string per row, '.' empty, anything else a tile;
// 'A' and 'B' also name the two end cells of a search.

#include <string>
#include <vector>

#include "core/board_mask.h"
#include "core/cell.h"

struct DrawnBoard {
  TBoard_Mask mask;
  TCell a{-1, -1};
  TCell b{-1, -1};
};

DrawnBoard Draw(const std::vector<std::string>& rows);
// A 10 x 10 mask with every cell occupied.
TBoard_Mask FullBoard();
