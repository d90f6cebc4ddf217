// Puzzle core costs, each also reported as a share of one 30-fps frame (33.3 ms),
// the budget the game spends them against ("frame%" column).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include "bench/allocation_count.h"
#include "common/random_source.h"
#include "core/zuvo.h"
#include "core/zuvo_data.h"

namespace {

// Inverting the invariant rate gives time / (iterations x 0.000333 s), and 0.000333 s is one
// percent of the frame: 333 us per iteration reads as 1, 3.33 ms as 10.
void ReportFrameShare(benchmark::State& state) {
  // time per iteration / 33.3 ms, in percent
  state.counters["frame%"] = benchmark::Counter(
      0.0333 / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

TBoard_Mask Full() {
  TBoard_Mask mask;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) mask.Set(x, y, true);
  return mask;
}

void BM_GenerateLevel_FullBoard(benchmark::State& state) {
  // Seeded once outside the loop, so iterations draw on from one sequence instead of restarting
  // it.
  RandomSource random(1);
  TZuvo zuvo;
  for (auto _ : state) {
    // Built anew in each iteration, so filling the mask is part of the measured time.
    TBoard_Mask mask = Full();
    benchmark::DoNotOptimize(zuvo.Generate_Level(mask, &random));
  }
  ReportFrameShare(state);
}
BENCHMARK(BM_GenerateLevel_FullBoard);

// A full board dealt so that no two equal pictures can be joined: the check then
// tries every pair of equal pictures and finds none, its worst case.
struct NoMoveBoard {
  TBoard_Mask mask = Full();
  // Parallel to picture: cells[i] shows picture[i], and partners are pushed next to each other
  // under one number.
  std::vector<TCell> cells;
  std::vector<int> picture;
  NoMoveBoard() {
    // Equal pictures never side by side, and every ring tile paired with an interior
    // one: an interior tile of a full board has no way out, so nothing joins.
    std::vector<TCell> ring, inner;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x)
        ((x == 0 || y == 0 || x == 9 || y == 9) ? ring : inner).push_back({x, y});
    std::vector<bool> used(inner.size(), false);
    int next = 0;
    // Takes the first unused inner tile at a distance other than 1: ring tile (0, 0) gets (1, 1),
    // at distance 2. Without a candidate it adds nothing, and the tile would stay in the mask but
    // not in cells. That doesn't happen here: 36 ring and 64 inner tiles give 50 pairs.
    auto pair_with_inner = [&](TCell a) {
      for (size_t k = 0; k < inner.size(); ++k) {
        if (used[k] || inner[k] == a) continue;
        if (std::abs(inner[k].x - a.x) + std::abs(inner[k].y - a.y) == 1) continue;
        used[k] = true;
        cells.push_back(a);
        cells.push_back(inner[k]);
        picture.push_back(next);
        picture.push_back(next++);
        return;
      }
    };
    for (const TCell a : ring) pair_with_inner(a);
    for (size_t k = 0; k < inner.size(); ++k) {
      if (used[k]) continue;
      // The lambda marks just the partner, so the tile itself is marked here, or a later one could
      // take it again. The first tile left over, (5, 5), skips its neighbour (6, 5) and takes (7,
      // 5).
      used[k] = true;
      pair_with_inner(inner[k]);
    }
  }
};

bool CheckCanZuvo(TZuvo& zuvo, const NoMoveBoard& board) {
  const size_t n = board.cells.size();
  for (size_t i = 0; i < n; ++i) {
    // Starting at i + 1 visits each pair once; on NoMoveBoard 50 of the 4950 pairs match and are
    // searched.
    for (size_t j = i + 1; j < n; ++j) {
      if (board.picture[i] != board.picture[j]) continue;
      const TCell a = board.cells[i], b = board.cells[j];
      if (zuvo.Check_Can_LinkTo(a.x, a.y, b.x, b.y, board.mask, true)) return true;
    }
  }
  return false;
}

void BM_RemainingMoveCheck_FullBoardNoMove(benchmark::State& state) {
  const NoMoveBoard board;
  TZuvo zuvo;
  // CheckCanZuvo stops at the first pair that joins, so a board with a move would time a shorter
  // scan.
  if (CheckCanZuvo(zuvo, board)) {
    state.SkipWithError("fixture has a move");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(CheckCanZuvo(zuvo, board));
  ReportFrameShare(state);
}
BENCHMARK(BM_RemainingMoveCheck_FullBoardNoMove);

struct SearchCase {
  TBoard_Mask mask;
  TCell a, b;
};

std::vector<SearchCase> RandomSearches(int density_percent) {
  // Seeded by the density, so each density gets the same 512 cases on every run.
  std::mt19937 gen(static_cast<unsigned>(density_percent));
  std::vector<SearchCase> cases;
  for (int i = 0; i < 512; ++i) {
    SearchCase c;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) c.mask.Set(x, y, static_cast<int>(gen() % 100) < density_percent);
    // Both ends are redrawn until they differ.
    do {
      c.a = {static_cast<int>(gen() % 10), static_cast<int>(gen() % 10)};
      c.b = {static_cast<int>(gen() % 10), static_cast<int>(gen() % 10)};
    } while (c.a == c.b);
    // Both ends must hold a tile whatever the draw gave, which lifts the real density slightly
    // above the requested one.
    c.mask.Set(c.a.x, c.a.y, true);
    c.mask.Set(c.b.x, c.b.y, true);
    cases.push_back(c);
  }
  return cases;
}

void BM_LinkSearch(benchmark::State& state) {
  const std::vector<SearchCase> cases = RandomSearches(static_cast<int>(state.range(0)));
  TZuvo zuvo;
  size_t i = 0;
  long found = 0;
  // Read after the cases are built, so their allocations stay out of the count.
  const long allocations_before = quellor::bench::AllocationCount();
  for (auto _ : state) {
    // Cycles through the cases; iteration 513 starts over at the first.
    const SearchCase& c = cases[i++ % cases.size()];
    found += zuvo.Check_Can_LinkTo(c.a.x, c.a.y, c.b.x, c.b.y, c.mask, false);
  }
  state.counters["linked%"] = 100.0 * static_cast<double>(found) / static_cast<double>(state.iterations());
  state.counters["allocs/search"] =
      static_cast<double>(quellor::bench::AllocationCount() - allocations_before) / static_cast<double>(state.iterations());
  ReportFrameShare(state);
}
BENCHMARK(BM_LinkSearch)->DenseRange(20, 90, 10);

void BM_MoveRecord_EncodeDecode150(benchmark::State& state) {
  TZuvo_Data record;
  std::mt19937 gen(5);
  for (int i = 0; i < 150; ++i) {
    const float t = static_cast<float>(gen() % 60000) / 100.0f;
    // Every third entry is a star, giving 50 stars and 100 links.
    if (i % 3 == 2) record.Add_FallStar1(t);
    else record.Add_Zuvo(t, {static_cast<int>(gen() % 10), 2}, {3, static_cast<int>(gen() % 10)});
  }
  TZuvo_Data decoded;
  for (auto _ : state) {
    // Each iteration times a full round trip, decoding into the same object again.
    decoded.Decode_Data(record.Encode_Data());
    benchmark::DoNotOptimize(decoded.Zuvo_Cmd_List().data());
  }
  ReportFrameShare(state);
}
BENCHMARK(BM_MoveRecord_EncodeDecode150);

}  // namespace
