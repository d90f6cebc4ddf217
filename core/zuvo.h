#pragma once
// The puzzle model: whether two cells can be joined by a path of at most two turns
// (through empty cells, at most one cell outside the board) and by which path;
// pair generation that deals a board into a clearable order; the current level.

#include <optional>
#include <string>
#include <vector>

#include "core/board_mask.h"
#include "core/cell.h"

class RandomSource;

// Direction codes of IsEmpty.
enum TDirection : int { Dir_Up = 0, Dir_Right = 2, Dir_Down = 4, Dir_Left = 6 };

class TZuvo {
 public:
  // The game's one instance. Other instances are independent (the server keeps its own).
  static TZuvo& Instance();

  TZuvo() { FLink_Path_List.reserve(64); }

  // The path of the last search that returned true, from the first cell to the second.
  const std::vector<TCell>& Link_Path_List() const { return FLink_Path_List; }

  // True when (_x0, _y0) and (_x1, _y1) can be joined through empty cells of the mask
  // surrounded by one ring of empty cells; then Link_Path_List holds the chosen path.
  // _check only limits the work; the chosen path is the same either way.
  bool Check_Can_LinkTo(int _x0, int _y0, int _x1, int _y1, const TBoard_Mask& _xtbl,
                        bool _check);

  // True when the neighbour of (_x, _y) in direction _dir is outside the mask or empty.
  // Throws std::invalid_argument for a code that is not a direction.
  static bool IsEmpty(int _x, int _y, int _dir, const TBoard_Mask& _tbl);

  // Splits the occupied cells of the 10 x 10 area of _tbl0 into pairs listed in an
  // order in which each can be joined after the earlier ones are removed. With an
  // odd count the leftmost tile of the lowest occupied row is cleared in _tbl0.
  // Draws from random, or from the shared source when it is null.
  std::vector<TCell> Generate_Level(TBoard_Mask& _tbl0, RandomSource* random = nullptr);

  // Reads a level's definition text; a null text leaves the current level as it is.
  void Decode_Data(const std::optional<std::string>& _str);

  std::vector<TCell> Pa_ary;
  std::string Png_Url;

 private:
  std::vector<TCell> FLink_Path_List;
};
