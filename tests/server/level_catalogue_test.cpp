/*
 * Checks what the catalogue derives from a level number alone: the board's shape and tile count,
 * an order of pairs that clears it, and the picture's name. Calls are repeated to show that the
 * same level gives the same result. The pair order is replayed with the game's own link check from
 * TZuvo, and the level text is decoded by TZuvo as well, so catalogue and game rules are tested
 * against each other.
 */
#include "server/level_catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/zuvo.h"
#include "server/picture_maker.h"

namespace quellor::server {
namespace {

TEST(LevelCatalogue, EveryShapeHasItsEvenTileCount) {
  std::map<ShapeFamily, int> families;
  for (int level = 1; level <= LevelCatalogue::kDefault_Level_Count; ++level) {
    const int count = LevelCatalogue::TileCount(level);
    // Tiles leave the board in pairs, so an odd count could never be cleared.
    ASSERT_EQ(count % 2, 0) << level;
    ASSERT_GE(count, 8) << level;
    ASSERT_LE(count, 100) << level;
    const auto shape = LevelCatalogue::Shape(level);
    ASSERT_EQ(shape.mask.Count(), count) << level;
    ++families[shape.family];
  }
  EXPECT_EQ(families.size(), 5u);
  EXPECT_EQ(LevelCatalogue::TileCount(1), 8);
  EXPECT_EQ(LevelCatalogue::TileCount(600), 100);
  for (int level = 2; level <= 600; ++level)
    EXPECT_GE(LevelCatalogue::TileCount(level), LevelCatalogue::TileCount(level - 1));
}

TEST(LevelCatalogue, SymmetricFamiliesAreMirrored) {
  for (int level = 1; level <= 400; ++level) {
    const auto shape = LevelCatalogue::Shape(level);
    if (shape.family != ShapeFamily::Symmetric && shape.family != ShapeFamily::Ring &&
        shape.family != ShapeFamily::Heart)
      continue;
    // Compares the left half with the right on the 10 by 10 board: column 2 must match column 7,
    // for example.
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 5; ++x) ASSERT_EQ(shape.mask.Get(x, y), shape.mask.Get(9 - x, y)) << level;
  }
}

TEST(LevelCatalogue, ShapesAreTheSameEveryTimeAndDiffer) {
  std::set<std::vector<bool>> distinct;
  for (int level = 1; level <= 300; ++level) {
    EXPECT_EQ(LevelCatalogue::Shape(level).mask, LevelCatalogue::Shape(level).mask);
    std::vector<bool> cells;
    const auto mask = LevelCatalogue::Shape(level).mask;
    // Walks the board row by row: i = 37 is x = 7, y = 3.
    for (int i = 0; i < 100; ++i) cells.push_back(mask.Get(i % 10, i / 10));
    distinct.insert(cells);
  }
  // A few levels may share a shape, but more than 250 of the 300 must differ.
  EXPECT_GT(distinct.size(), 250u);
}

// Replays the listed pairs on the level's own shape: each must be joinable when
// the pairs before it are gone, and together they cover the shape once.
void ExpectClearable(int level, const std::vector<TCell>& cells) {
  TBoard_Mask board = LevelCatalogue::Shape(level).mask;
  // A failed ASSERT leaves only this helper; the calling test goes on to its next check.
  ASSERT_EQ(static_cast<int>(cells.size()), board.Count()) << level;
  TZuvo zuvo;
  for (size_t i = 0; i + 1 < cells.size(); i += 2) {
    const TCell a = cells[i], b = cells[i + 1];
    ASSERT_TRUE(board.Get(a.x, a.y) && board.Get(b.x, b.y)) << level;
    // The link is checked while both tiles are still on the board; they are cleared only
    // afterwards, which may open the way for later pairs.
    ASSERT_TRUE(zuvo.Check_Can_LinkTo(a.x, a.y, b.x, b.y, board, true)) << level << " pair " << i / 2;
    board.Set(a.x, a.y, false);
    board.Set(b.x, b.y, false);
  }
  // The list is as long as the tile count, so a cell listed twice would leave another tile
  // standing here, if it had not already failed above.
  EXPECT_EQ(board.Count(), 0);
}

TEST(LevelCatalogue, PairOrderClearsTheBoard) {
  for (int level : {1, 2, 77, 299, 600, 601, 1500, 2999, 3000}) {
    const auto order = LevelCatalogue::PairOrder(level);
    ExpectClearable(level, order);
    EXPECT_EQ(order, LevelCatalogue::PairOrder(level)) << level;
  }
}

TEST(LevelCatalogue, LevelTextDecodesToThePictureServed) {
  LevelCatalogue catalogue("http://127.0.0.1:9/pictures/");
  // Levels run from 1 to 3000; the numbers just outside give no text.
  EXPECT_FALSE(catalogue.Level_Text(0));
  EXPECT_FALSE(catalogue.Level_Text(3001));
  for (int level : {1, 42, 3000}) {
    auto text = catalogue.Level_Text(level);
    ASSERT_TRUE(text) << level;
    TZuvo zuvo;
    zuvo.Decode_Data(text);
    EXPECT_EQ(zuvo.Pa_ary, LevelCatalogue::PairOrder(level));
    const std::string name = LevelCatalogue::PictureName(level);
    EXPECT_GE(PictureMaker::IndexOf(name), 0);
    EXPECT_EQ(zuvo.Png_Url, "http://127.0.0.1:9/pictures/0/" + name + ".png");
    EXPECT_EQ(catalogue.Level_Text(level), text);
  }
}

TEST(LevelCatalogue, LevelsUseEveryPicture) {
  std::set<std::string> names;
  for (int level = 1; level <= 120; ++level) names.insert(LevelCatalogue::PictureName(level));
  EXPECT_EQ(static_cast<int>(names.size()), PictureMaker::Count());
}

}  // namespace
}  // namespace quellor::server
