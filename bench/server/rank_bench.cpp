// A player's ranking position in a database of many players, as the title data asks
// it: QUELLOR_RANK_DB names a database seeded by quellor_seed_players (a SQLite file's
// path, or postgres://…). Each iteration is one read transaction asking the level and
// the win position of a random player, or the players at a random position of both
// rankings; p99_us is the 99th percentile of them (each thread's, averaged).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "server/game_server.h"

namespace {

quellor::server::Storage* RankDatabase(std::string* error) {
  static std::string why;
  static std::unique_ptr<quellor::server::Storage> storage = [] {
    const char* db = std::getenv("QUELLOR_RANK_DB");
    if (!db) {
      why = "set QUELLOR_RANK_DB to a database seeded by quellor_seed_players";
      return std::unique_ptr<quellor::server::Storage>();
    }
    quellor::server::GameServerSettings settings;
    if (std::string(db).rfind("postgres", 0) == 0) settings.postgres_url = db;
    else settings.db_path = db;
    settings.sqlite.pool_size = 8;
    settings.http.threads = 8;
    // Measured once the rankings are in memory, not while they load.
    settings.sqlite.ranking_load = quellor::server::SqliteSettings::RankingLoad::kAtOpen;
    return quellor::server::OpenStorage(settings, &why);
  }();
  if (!storage) *error = why;
  return storage.get();
}

// Runs ask(tx, random) in one read transaction per iteration, and reports each
// thread's 99th percentile (averaged over the threads).
template <typename Ask>
void MeasureReads(benchmark::State& state, Ask ask, bool lone = false) {
  std::string error;
  auto* storage = RankDatabase(&error);
  if (!storage) {
    state.SkipWithError(error.c_str());
    return;
  }
  int64_t count = 0;
  storage->Read([&](quellor::server::StorageTx& tx) { count = tx.PlayerCount(); });
  std::mt19937_64 random(static_cast<uint64_t>(state.thread_index()) + 1);
  std::vector<double> micros;
  for (auto _ : state) {
    const int64_t pick = static_cast<int64_t>(random() % static_cast<uint64_t>(count));
    const auto start = std::chrono::steady_clock::now();
    int64_t answer = 0;
    const auto work = [&](quellor::server::StorageTx& tx) { answer = ask(tx, pick); };
    if (lone) storage->ReadOne(work);
    else storage->Read(work);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(answer);
  }
  std::sort(micros.begin(), micros.end());
  state.counters["players"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgThreads);
  if (!micros.empty())
    state.counters["p99_us"] = benchmark::Counter(micros[micros.size() * 99 / 100], benchmark::Counter::kAvgThreads);
}

// A random player's row and both its positions, as the title data asks them.
void BM_RankPosition(benchmark::State& state) {
  MeasureReads(state, [](quellor::server::StorageTx& tx, int64_t pick) -> int64_t {
    const auto player = tx.FindPlayer(pick + 1);
    if (!player) return -1;
    return tx.LevelRankPosition(*player) + tx.WinRankPosition(*player);
  });
}
BENCHMARK(BM_RankPosition)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Threads(1)->Threads(4);

// The players at a random position of both rankings, as a ranking row asks them.
void BM_RankRow(benchmark::State& state) {
  MeasureReads(state, [](quellor::server::StorageTx& tx, int64_t pick) -> int64_t {
    const auto level = tx.LevelRankAt(pick);
    const auto win = tx.WinRankAt(pick);
    return (level ? level->id : 0) + (win ? win->id : 0);
  });
}
BENCHMARK(BM_RankRow)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Threads(1)->Threads(4);

// A random player's title data as the server reads it: row, count, both positions and
// cleared levels per page at once (one statement on PostgreSQL, no transaction).
void BM_RankTitleFigures(benchmark::State& state) {
  MeasureReads(
      state,
      [](quellor::server::StorageTx& tx, int64_t pick) -> int64_t {
        const auto figures = tx.TitleFiguresOf(pick + 1, 1000);
        return figures ? figures->ranks.level_position + figures->ranks.win_position : -1;
      },
      /*lone=*/true);
}
BENCHMARK(BM_RankTitleFigures)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Threads(1)->Threads(4);

}  // namespace
