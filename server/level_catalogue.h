#pragma once
// The server's levels, made from the level number alone: a shape on the 10 x 10 board
// (symmetric figures, rings, letters, hearts, scattered blobs) whose tile count grows
// with the level, dealt into a clearable pair order, and the picture it reveals.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/board_mask.h"
#include "core/cell.h"

namespace quellor::server {

enum class ShapeFamily : int { Symmetric = 0, Ring = 1, Letter = 2, Heart = 3, Blobs = 4 };

struct LevelShape {
  ShapeFamily family = ShapeFamily::Symmetric;
  TBoard_Mask mask;
};

class LevelCatalogue {
 public:
  static constexpr int kDefault_Level_Count = 3000;

  // picture_base: the address the pictures are served under, ending in "/".
  LevelCatalogue(std::string picture_base, int level_count = kDefault_Level_Count);

  int Level_Count() const { return level_count_; }
  bool Contains(int level) const { return level >= 1 && level <= level_count_; }

  // The tile count of a level: even, 8 at level 1, the full board from level 600 on
  // and between 50 and 100 after that.
  static int TileCount(int level);
  static LevelShape Shape(int level);
  // The name (without ".png") of the picture a level reveals.
  static std::string PictureName(int level);
  // The level's cells in pair order, as the core's pair generation deals them with
  // a source seeded by the level number.
  static std::vector<TCell> PairOrder(int level);

  // The level definition text the play reply carries; nothing outside the catalogue.
  // Made on first use and kept.
  std::optional<std::string> Level_Text(int level);

 private:
  std::string picture_base_;
  int level_count_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<const std::string>> texts_;
};

}  // namespace quellor::server
