#include "server/level_catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/zuvo.h"
#include "server/picture_maker.h"

namespace quellor::server {
namespace {

TEST(LevelCatalogue, EveryShapeHasItsEvenTileCount) {
  std::map<TShape_Family, int> families;
  for (int level = 1; level <= TLevel_Catalogue::kDefault_Level_Count; ++level) {
    const int count = TLevel_Catalogue::TileCount(level);
    ASSERT_EQ(count % 2, 0) << level;
    ASSERT_GE(count, 8) << level;
    ASSERT_LE(count, 100) << level;
    const auto shape = TLevel_Catalogue::Shape(level);
    ASSERT_EQ(shape.mask.Count(), count) << level;
    ++families[shape.family];
  }
  EXPECT_EQ(families.size(), 5u);
  EXPECT_EQ(TLevel_Catalogue::TileCount(1), 8);
  EXPECT_EQ(TLevel_Catalogue::TileCount(600), 100);
  for (int level = 2; level <= 600; ++level)
    EXPECT_GE(TLevel_Catalogue::TileCount(level), TLevel_Catalogue::TileCount(level - 1));
}

TEST(LevelCatalogue, SymmetricFamiliesAreMirrored) {
  for (int level = 1; level <= 400; ++level) {
    const auto shape = TLevel_Catalogue::Shape(level);
    if (shape.family != TShape_Family::Symmetric && shape.family != TShape_Family::Ring &&
        shape.family != TShape_Family::Heart)
      continue;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 5; ++x) ASSERT_EQ(shape.mask.Get(x, y), shape.mask.Get(9 - x, y)) << level;
  }
}

TEST(LevelCatalogue, ShapesAreTheSameEveryTimeAndDiffer) {
  std::set<std::vector<bool>> distinct;
  for (int level = 1; level <= 300; ++level) {
    EXPECT_EQ(TLevel_Catalogue::Shape(level).mask, TLevel_Catalogue::Shape(level).mask);
    std::vector<bool> cells;
    const auto mask = TLevel_Catalogue::Shape(level).mask;
    for (int i = 0; i < 100; ++i) cells.push_back(mask.Get(i % 10, i / 10));
    distinct.insert(cells);
  }
  EXPECT_GT(distinct.size(), 250u);
}

// Replays the listed pairs on the level's own shape: each must be joinable when
// the pairs before it are gone, and together they cover the shape once.
void ExpectClearable(int level, const std::vector<TCell>& cells) {
  TBoard_Mask board = TLevel_Catalogue::Shape(level).mask;
  ASSERT_EQ(static_cast<int>(cells.size()), board.Count()) << level;
  TZuvo zuvo;
  for (size_t i = 0; i + 1 < cells.size(); i += 2) {
    const TCell a = cells[i], b = cells[i + 1];
    ASSERT_TRUE(board.Get(a.x, a.y) && board.Get(b.x, b.y)) << level;
    ASSERT_TRUE(zuvo.Check_Can_LinkTo(a.x, a.y, b.x, b.y, board, true)) << level << " pair " << i / 2;
    board.Set(a.x, a.y, false);
    board.Set(b.x, b.y, false);
  }
  EXPECT_EQ(board.Count(), 0);
}

TEST(LevelCatalogue, PairOrderClearsTheBoard) {
  for (int level : {1, 2, 77, 299, 600, 601, 1500, 2999, 3000}) {
    const auto order = TLevel_Catalogue::PairOrder(level);
    ExpectClearable(level, order);
    EXPECT_EQ(order, TLevel_Catalogue::PairOrder(level)) << level;
  }
}

TEST(LevelCatalogue, LevelTextDecodesToThePictureServed) {
  TLevel_Catalogue catalogue("http://127.0.0.1:9/pictures/");
  EXPECT_FALSE(catalogue.Level_Text(0));
  EXPECT_FALSE(catalogue.Level_Text(3001));
  for (int level : {1, 42, 3000}) {
    auto text = catalogue.Level_Text(level);
    ASSERT_TRUE(text) << level;
    TZuvo zuvo;
    zuvo.Decode_Data(text);
    EXPECT_EQ(zuvo.Pa_ary, TLevel_Catalogue::PairOrder(level));
    const std::string name = TLevel_Catalogue::PictureName(level);
    EXPECT_GE(TPicture_Maker::IndexOf(name), 0);
    EXPECT_EQ(zuvo.Png_Url, "http://127.0.0.1:9/pictures/0/" + name + ".png");
    EXPECT_EQ(catalogue.Level_Text(level), text);
  }
}

TEST(LevelCatalogue, LevelsUseEveryPicture) {
  std::set<std::string> names;
  for (int level = 1; level <= 120; ++level) names.insert(TLevel_Catalogue::PictureName(level));
  EXPECT_EQ(static_cast<int>(names.size()), TPicture_Maker::Count());
}

}  // namespace
}  // namespace quellor::server
