// A player's ranking position in a database of many players, as the title data asks
// it: QUELLOR_RANK_DB names a database seeded by quellor_seed_players (a SQLite file's
// path, or postgres://…). Each iteration is one read transaction asking the level and
// the win position of a random player; p99_us is the 99th percentile of them (each thread's, averaged).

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
    return quellor::server::OpenStorage(settings, &why);
  }();
  if (!storage) *error = why;
  return storage.get();
}

void BM_RankPosition(benchmark::State& state) {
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
    const int64_t id = static_cast<int64_t>(random() % static_cast<uint64_t>(count)) + 1;
    const auto start = std::chrono::steady_clock::now();
    int64_t level = -1, win = -1;
    storage->Read([&](quellor::server::StorageTx& tx) {
      const auto player = tx.FindPlayer(id);
      if (!player) return;
      level = tx.LevelRankPosition(*player);
      win = tx.WinRankPosition(*player);
    });
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(level + win);
  }
  std::sort(micros.begin(), micros.end());
  // Averaged over the threads, not summed: each thread's own p99.
  state.counters["players"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgThreads);
  if (!micros.empty())
    state.counters["p99_us"] = benchmark::Counter(micros[micros.size() * 99 / 100], benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_RankPosition)->Unit(benchmark::kMicrosecond)->Iterations(2000)->Threads(1)->Threads(4);

}  // namespace
