#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <optional>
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

// The turns of a path that steps between neighbours, stays inside the ring and passes
// only empty cells between its ends; -1 when it does not.
int Path_Turns(const std::vector<TCell>& path, const TBoard_Mask& mask, TCell a, TCell b) {
  if (path.size() < 2 || path.front() != a || path.back() != b) return -1;
  int turns = 0;
  for (size_t i = 1; i < path.size(); ++i) {
    const int dx = path[i].x - path[i - 1].x, dy = path[i].y - path[i - 1].y;
    if (std::abs(dx) + std::abs(dy) != 1) return -1;
    if (i + 1 < path.size()) {
      const TCell c = path[i];
      if (c.x < -1 || c.y < -1 || c.x > mask.Width() || c.y > mask.Height() || mask.Get(c.x, c.y)) return -1;
    }
    if (i >= 2) {
      const int px = path[i - 1].x - path[i - 2].x, py = path[i - 1].y - path[i - 2].y;
      if (px != dx || py != dy) ++turns;
    }
  }
  return turns;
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
    const int turns = Path_Turns(zuvo.Link_Path_List(), mask, a, b);
    EXPECT_GE(turns, 0) << "round " << round;
    EXPECT_LE(turns, 2) << "round " << round;
  }
  EXPECT_GT(linked, 50);
}

// Every way from a to b through empty cells of the ring-extended board, tried step by
// step: the fewest turns (at most two) any such path needs and, with that many turns,
// the fewest steps. Nothing when no path of at most two turns exists.
struct Oracle_Answer {
  int turns;
  int steps;
};
std::optional<Oracle_Answer> Brute_Force_Link(const TBoard_Mask& mask, TCell a, TCell b) {
  const int w = mask.Width() + 2, h = mask.Height() + 2;
  constexpr int kDx[4] = {0, 1, 0, -1}, kDy[4] = {-1, 0, 1, 0};
  // Fewest steps to stand on a cell, heading a way, after so many turns.
  std::vector<int> best(static_cast<size_t>(w * h * 4 * 3), -1);
  auto at = [&](TCell c, int dir, int turns) {
    return static_cast<size_t>((((c.y + 1) * w + (c.x + 1)) * 4 + dir) * 3 + turns);
  };
  struct State {
    TCell c;
    int dir, turns, steps;
  };
  std::deque<State> queue;  // breadth first: steps grow by one each layer
  for (int dir = 0; dir < 4; ++dir) queue.push_back({a, dir, 0, 0});
  std::optional<Oracle_Answer> found;
  while (!queue.empty()) {
    const State s = queue.front();
    queue.pop_front();
    for (int dir = 0; dir < 4; ++dir) {
      const int turns = s.turns + (dir != s.dir && s.c != a ? 1 : 0);
      if (turns > 2) continue;
      const TCell n{s.c.x + kDx[dir], s.c.y + kDy[dir]};
      if (n.x < -1 || n.y < -1 || n.x > mask.Width() || n.y > mask.Height()) continue;
      if (n == b) {
        if (!found || turns < found->turns || (turns == found->turns && s.steps + 1 < found->steps))
          found = Oracle_Answer{turns, s.steps + 1};
        continue;
      }
      if (mask.Get(n.x, n.y) || best[at(n, dir, turns)] >= 0) continue;
      best[at(n, dir, turns)] = s.steps + 1;
      queue.push_back({n, dir, turns, s.steps + 1});
    }
  }
  return found;
}

// The search against the brute force on random boards of every size up to 10 x 10 and
// every density: it finds a path exactly when one exists, with the fewest turns and,
// among those, the fewest steps, the same whichever check mode.
TEST(LinkSearch, AgreesWithABruteForceSearchOnRandomBoards) {
  std::mt19937 gen(2027);
  int linked = 0, unlinked = 0;
  for (int round = 0; round < 600; ++round) {
    const int w = 1 + static_cast<int>(gen() % 10), h = 1 + static_cast<int>(gen() % 10);
    if (w * h < 2) continue;
    const int density = 20 + static_cast<int>(gen() % 80);
    TBoard_Mask mask(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) mask.Set(x, y, static_cast<int>(gen() % 100) < density);
    const TCell a{static_cast<int>(gen() % w), static_cast<int>(gen() % h)};
    const TCell b{static_cast<int>(gen() % w), static_cast<int>(gen() % h)};
    if (a == b) continue;
    mask.Set(a.x, a.y, true);
    mask.Set(b.x, b.y, true);
    const auto oracle = Brute_Force_Link(mask, a, b);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + a.ToString() + " to " + b.ToString());
    std::vector<TCell> paths[2];
    for (const bool check : {false, true}) {
      TZuvo zuvo;
      ASSERT_EQ(zuvo.Check_Can_LinkTo(a.x, a.y, b.x, b.y, mask, check), oracle.has_value()) << "check=" << check;
      if (!oracle) continue;
      const auto& path = zuvo.Link_Path_List();
      EXPECT_EQ(Path_Turns(path, mask, a, b), oracle->turns) << "check=" << check;
      EXPECT_EQ(static_cast<int>(path.size()) - 1, oracle->steps) << "check=" << check;
      paths[check] = path;
    }
    EXPECT_EQ(paths[0], paths[1]);
    (oracle ? linked : unlinked) += 1;
  }
  // Both answers were met often enough to mean something.
  EXPECT_GT(linked, 150);
  EXPECT_GT(unlinked, 150);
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
