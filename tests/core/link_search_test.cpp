#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

#include "board_test_util.h"
#include "core/zuvo.h"

namespace {

struct LinkCase {
  const char* name;
  std::vector<std::string> rows;
  bool linked;
  std::vector<TCell> path;  // expected when linked
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }


class LinkSearch : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkSearch, FindsTheChosenPathWhicheverCheckMode) {
  const LinkCase& c = GetParam();
  const DrawnBoard board = Draw(c.rows);
  for (const bool check : {false, true}) {
    TZuvo zuvo;
    EXPECT_EQ(zuvo.Check_Can_LinkTo(board.a.x, board.a.y, board.b.x, board.b.y, board.mask, check),
              c.linked)
        << c.name << " check=" << check;
    if (c.linked) {
      EXPECT_EQ(zuvo.Link_Path_List(), c.path) << c.name << " check=" << check;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkSearch,
    testing::Values(
        LinkCase{"side by side", {"AB.", "..."}, true, {{0, 0}, {1, 0}}},
        LinkCase{"same column, gap between", {".A.", "...", ".B."}, true, {{1, 0}, {1, 1}, {1, 2}}},
        // Blocked column: only the side sweeps can join; left comes first.
        LinkCase{"same column, tile between", {".A.", ".#.", ".B."}, true,
                 {{1, 0}, {0, 0}, {0, 1}, {0, 2}, {1, 2}}},
        LinkCase{"top row over the ring", {"A#B", "###"}, true,
                 {{0, 0}, {0, -1}, {1, -1}, {2, -1}, {2, 0}}},
        LinkCase{"bottom row under the ring", {"####", "A##B"}, true,
                 {{0, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {3, 1}}},
        // Equal detours over the top and under the bottom: the up sweep wins.
        LinkCase{"over the top before under", {".#.", "A#B", ".#."}, true,
                 {{0, 1}, {0, 0}, {0, -1}, {1, -1}, {2, -1}, {2, 0}, {2, 1}}},
        // Both corners usable: the one in the upper row.
        LinkCase{"one turn, upper corner", {"A..", "..B"}, true, {{0, 0}, {1, 0}, {2, 0}, {2, 1}}},
        // The up sweep finds a detour of 9 over the ring; the later left sweep's 7 wins.
        LinkCase{"shorter later sweep wins", {"..#..", ".A#..", "..#..", ".##..", "...B."}, true,
                 {{1, 1}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 4}, {2, 4}, {3, 4}}},
        // A straight path wins even when a one-turn path exists.
        LinkCase{"straight first", {"A.B", "..."}, true, {{0, 0}, {1, 0}, {2, 0}}},
        LinkCase{"three turns needed", {"A##", "###", "##B"}, false, {}},
        LinkCase{"walled in", {"###", "#A#", "###", "#B#", "###"}, false, {}}),
    [](const testing::TestParamInfo<LinkCase>& info) { return "case" + std::to_string(info.index); });

TEST(LinkSearch, CornerInUpperRowWinsOnEmptyBoard) {
  TBoard_Mask mask;
  mask.Set(2, 5, true);
  mask.Set(6, 1, true);
  TZuvo zuvo;
  ASSERT_TRUE(zuvo.Check_Can_LinkTo(2, 5, 6, 1, mask, false));
  const std::vector<TCell> expected{{2, 5}, {2, 4}, {2, 3}, {2, 2}, {2, 1},
                                    {3, 1}, {4, 1}, {5, 1}, {6, 1}};
  EXPECT_EQ(zuvo.Link_Path_List(), expected);
  // The other way round the search starts from (6, 1); the upper-row corner is (6, 1)'s row.
  ASSERT_TRUE(zuvo.Check_Can_LinkTo(6, 1, 2, 5, mask, false));
  EXPECT_EQ(zuvo.Link_Path_List()[4], (TCell{2, 1}));
}

TEST(LinkSearch, LeavesCallerMaskAndKeepsPathAfterFailure) {
  const DrawnBoard board = Draw({"A#B", "###", "###"});
  const TBoard_Mask before = board.mask;
  TZuvo zuvo;
  ASSERT_TRUE(zuvo.Check_Can_LinkTo(0, 0, 2, 0, board.mask, true));
  EXPECT_EQ(board.mask, before);
  EXPECT_FALSE(zuvo.Check_Can_LinkTo(0, 1, 2, 1, board.mask, true));
  EXPECT_FALSE(zuvo.Link_Path_List().empty());
}

TEST(LinkSearch, RefusesDegenerateEnds) {
  TBoard_Mask mask(3, 3);
  mask.Set(0, 0, true);
  TZuvo zuvo;
  EXPECT_FALSE(zuvo.Check_Can_LinkTo(0, 0, 0, 0, mask, true));
  EXPECT_FALSE(zuvo.Check_Can_LinkTo(0, 0, 5, 0, mask, true));
}

TEST(LinkSearch, PathIsContiguousAndWithinTheRing) {
  // Random boards: every path found steps between neighbours, stays inside the ring,
  // passes only empty cells and turns at most twice.
  std::mt19937 gen(7);
  TZuvo zuvo;
  int linked = 0;
  for (int round = 0; round < 400; ++round) {
    TBoard_Mask mask;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) mask.Set(x, y, gen() % 100 < 55);
    const TCell a{static_cast<int>(gen() % 10), static_cast<int>(gen() % 10)};
    const TCell b{static_cast<int>(gen() % 10), static_cast<int>(gen() % 10)};
    if (a == b) continue;
    mask.Set(a.x, a.y, true);
    mask.Set(b.x, b.y, true);
    if (!zuvo.Check_Can_LinkTo(a.x, a.y, b.x, b.y, mask, round % 2 == 0)) continue;
    ++linked;
    const auto& path = zuvo.Link_Path_List();
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path.front(), a);
    EXPECT_EQ(path.back(), b);
    int turns = 0;
    for (size_t i = 1; i < path.size(); ++i) {
      const int dx = path[i].x - path[i - 1].x, dy = path[i].y - path[i - 1].y;
      ASSERT_EQ(std::abs(dx) + std::abs(dy), 1);
      if (i + 1 < path.size()) {
        EXPECT_GE(path[i].x, -1);
        EXPECT_LE(path[i].x, 10);
        EXPECT_GE(path[i].y, -1);
        EXPECT_LE(path[i].y, 10);
        EXPECT_FALSE(mask.Get(path[i].x, path[i].y));
      }
      if (i >= 2) {
        const int px = path[i - 1].x - path[i - 2].x, py = path[i - 1].y - path[i - 2].y;
        if (px != dx || py != dy) ++turns;
      }
    }
    EXPECT_LE(turns, 2);
  }
  EXPECT_GT(linked, 50);
}

TEST(IsEmpty, Directions) {
  const DrawnBoard board = Draw({"##.", "#..", "..."});
  const struct {
    int x, y, dir;
    bool expected;
  } cases[] = {
      {0, 0, Dir_Left, true},    // outside the mask
      {0, 0, Dir_Up, true},      // outside the mask
      {0, 0, Dir_Right, false},  // (1, 0) holds a tile
      {0, 0, Dir_Down, false},   // (0, 1) holds a tile
      {1, 0, Dir_Right, true},   // (2, 0) is empty
      {2, 2, Dir_Down, true},    // outside at the bottom
      {2, 2, Dir_Right, true},   // outside at the right
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TZuvo::IsEmpty(c.x, c.y, c.dir, board.mask), c.expected)
        << c.x << "," << c.y << " dir " << c.dir;
  }
}

TEST(IsEmpty, NonDirectionIsAProgrammingError) {
  const TBoard_Mask mask;
  for (const int code : {1, 3, 5, 7, -1, 8}) {
    try {
      TZuvo::IsEmpty(1, 1, code, mask);
      ADD_FAILURE() << "no error for code " << code;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(std::to_string(code)), std::string::npos);
    }
  }
}

}  // namespace
