/*
 * Checks that Generate_Level returns cells two by two, each couple being a pair that can be joined
 * once the earlier pairs are gone. The helpers replay a deal on their own copy of the board, using
 * Check_Can_LinkTo as the judge, until no tile is left. The generator may change the mask it is
 * given, since an odd tile is cleared from it, so tests keep or rebuild the starting shape. Seeded
 * random sources make the deals repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "board_test_util.h"
#include "common/random_source.h"
#include "core/zuvo.h"

namespace {

// True when at least one of the four neighbours is empty. IsEmpty counts cells outside the mask as
// empty, so a tile on the edge is exposed.
bool Exposed(const TBoard_Mask& mask, TCell c) {
  return TZuvo::IsEmpty(c.x, c.y, Dir_Up, mask) || TZuvo::IsEmpty(c.x, c.y, Dir_Right, mask) ||
         TZuvo::IsEmpty(c.x, c.y, Dir_Down, mask) || TZuvo::IsEmpty(c.x, c.y, Dir_Left, mask);
}

// Removes the pairs in list order, checking each is joinable on the board left by the
// earlier ones and that its first cell lay open to a side; the board ends empty.
void ExpectClearableInOrder(TBoard_Mask board, const std::vector<TCell>& order) {
  // An odd size would make order[k + 1] read past the end.
  ASSERT_EQ(order.size() % 2, 0u);
  TZuvo checker;
  for (size_t k = 0; k < order.size(); k += 2) {
    const TCell a = order[k], b = order[k + 1];
    // This also catches a cell dealt twice, because its first removal cleared it.
    ASSERT_TRUE(board.Get(a.x, a.y) && board.Get(b.x, b.y)) << "pair " << k / 2;
    EXPECT_TRUE(Exposed(board, a)) << "pair " << k / 2 << " starts enclosed";
    ASSERT_TRUE(checker.Check_Can_LinkTo(a.x, a.y, b.x, b.y, board, false)) << "pair " << k / 2;
    board.Set(a.x, a.y, false);
    board.Set(b.x, b.y, false);
  }
  // Tiles missing from the order would still be standing here.
  EXPECT_EQ(board.Count(), 0);
}

class FullBoardGeneration : public testing::TestWithParam<uint64_t> {};

TEST_P(FullBoardGeneration, DealsFiftyPairsClearableInOrder) {
  RandomSource random(GetParam());
  TBoard_Mask mask = FullBoard();
  TZuvo zuvo;
  const std::vector<TCell> order = zuvo.Generate_Level(mask, &random);
  ASSERT_EQ(order.size(), 100u);
  // A set drops duplicates, so 100 entries mean every cell was dealt once.
  EXPECT_EQ(std::set<TCell>(order.begin(), order.end()).size(), 100u);
  EXPECT_EQ(mask, FullBoard());  // an even count leaves the caller's mask alone
  ExpectClearableInOrder(FullBoard(), order);
}

INSTANTIATE_TEST_SUITE_P(Seeds, FullBoardGeneration, testing::Values(1, 2, 3, 42, 1234567));

TEST(PairGeneration, ShapedBoardsAreClearableInOrder) {
  const std::vector<std::vector<std::string>> shapes = {
      {"..........", "..##..##..", ".########.", ".########.", "..######..", "...####...",
       "....##....", "..........", "..........", ".........."},
      {"##########", "#........#", "#.######.#", "#.#....#.#", "#.#.##.#.#", "#.#.##.#.#",
       "#.#....#.#", "#.######.#", "#........#", "##########"},
  };
  RandomSource random(99);
  for (const auto& rows : shapes) {
    TBoard_Mask mask = Draw(rows).mask;
    // Copied before the generator can touch the mask. The shapes hold 32 and 60 tiles, both even,
    // so the deal must cover the whole copy.
    const TBoard_Mask shape = mask;
    TZuvo zuvo;
    const std::vector<TCell> order = zuvo.Generate_Level(mask, &random);
    EXPECT_EQ(static_cast<int>(order.size()), shape.Count());
    ExpectClearableInOrder(shape, order);
  }
}

TEST(PairGeneration, OddCountClearsLeftmostTileOfLowestRow) {
  TBoard_Mask mask;
  // Seven tiles. Rows grow downwards, so the lowest is y = 3, and its leftmost tile is (2, 3).
  for (const TCell c : std::vector<TCell>{{3, 2}, {4, 2}, {5, 2}, {6, 2}, {2, 3}, {4, 3}, {7, 3}}) {
    mask.Set(c.x, c.y, true);
  }
  TZuvo zuvo;
  RandomSource random(5);
  const std::vector<TCell> order = zuvo.Generate_Level(mask, &random);
  EXPECT_FALSE(mask.Get(2, 3));
  EXPECT_EQ(mask.Count(), 6);
  ASSERT_EQ(order.size(), 6u);
  EXPECT_EQ(std::count(order.begin(), order.end(), TCell{2, 3}), 0);
}

TEST(PairGeneration, TwoCellsAnywherePairUp) {
  TBoard_Mask mask;
  mask.Set(0, 0, true);
  mask.Set(9, 9, true);
  TZuvo zuvo;
  RandomSource random(8);
  const std::vector<TCell> order = zuvo.Generate_Level(mask, &random);
  ASSERT_EQ(order.size(), 2u);
  // Compared as a set because either cell may come first.
  EXPECT_EQ(std::set<TCell>(order.begin(), order.end()), (std::set<TCell>{{0, 0}, {9, 9}}));
  // The path left behind is the one search that succeeded.
  EXPECT_EQ(zuvo.Link_Path_List().front(), order[0]);
  EXPECT_EQ(zuvo.Link_Path_List().back(), order[1]);
}

TEST(PairGeneration, EmptyAndSingleTileBoards) {
  TZuvo zuvo;
  TBoard_Mask empty;
  EXPECT_TRUE(zuvo.Generate_Level(empty).empty());
  TBoard_Mask single;
  single.Set(4, 4, true);
  EXPECT_TRUE(zuvo.Generate_Level(single).empty());
  // One tile is an odd count, so it is the one cleared.
  EXPECT_EQ(single.Count(), 0);
}

TEST(PairGeneration, ReadsOnlyTheTenByTenArea) {
  TBoard_Mask big(12, 12);
  // Were it counted, the total would be three and a tile would be dropped.
  big.Set(11, 11, true);  // outside the area: ignored
  big.Set(1, 1, true);
  big.Set(2, 1, true);
  TBoard_Mask small(3, 3);  // smaller arrays read as empty beyond their edge
  small.Set(0, 0, true);
  small.Set(2, 2, true);
  TZuvo zuvo;
  EXPECT_EQ(zuvo.Generate_Level(big).size(), 2u);
  EXPECT_EQ(zuvo.Generate_Level(small).size(), 2u);
}

TEST(PairGeneration, SameSeedSameDeal) {
  TZuvo zuvo;
  RandomSource first(77), second(77);
  TBoard_Mask a = FullBoard(), b = FullBoard();
  // Both deals use one TZuvo, so the first must leave nothing behind that alters the second.
  EXPECT_EQ(zuvo.Generate_Level(a, &first), zuvo.Generate_Level(b, &second));
}

}  // namespace
