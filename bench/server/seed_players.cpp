// quellor_seed_players DB PLAYERS SESSIONS FILE: a database (a SQLite file's path, or
// postgres://…) of PLAYERS players with
// spread ranking figures, written straight through the server's storage (as rows
// added to a copy of a real database would be), and sessions for the first SESSIONS
// of them, whose ids go to FILE one per line. For the load script's scale runs.

#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "server/game_server.h"
#include "server/key_hasher.h"

using namespace quellor::server;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: quellor_seed_players DB PLAYERS SESSIONS FILE\n";
    return 2;
  }
  const int64_t players = std::stoll(argv[2]);
  const int64_t sessions = std::stoll(argv[3]);
  GameServerSettings settings;
  const std::string db = argv[1];
  if (db.rfind("postgres", 0) == 0) settings.postgres_url = db;
  else settings.db_path = db;
  settings.sqlite.synchronous_full = false;
  std::string error;
  auto storage = OpenStorage(settings, &error);
  if (!storage) {
    std::cerr << error << "\n";
    return 1;
  }
  std::mt19937_64 random(42);
  const int64_t now = 1'800'000'000;
  // Short transactions, as a server's: a long one leaves every version of the ranking
  // blocks' counts it wrote in their tables.
  constexpr int64_t kBatch = 100;
  for (int64_t first = 0; first < players; first += kBatch) {
    const bool ok = storage->Write([&](StorageTx& tx) {
      for (int64_t i = first; i < std::min(players, first + kBatch); ++i) {
        Player p;
        p.nickname = "Player " + std::to_string(i + 1);
        p.os = "Android";
        p.hints = 30;
        p.level_top = static_cast<int>(random() % 600);
        p.stars_total = p.level_top * 2 + static_cast<int>(random() % (p.level_top + 1));
        p.time_total = p.level_top * 20.0 + static_cast<double>(random() % 1000);
        p.wins = static_cast<int>(random() % 50);
        p.win_time = p.wins * 15.0;
        p.created_at = p.login_at = now - static_cast<int64_t>(random() % 1'000'000);
        p.level_reach_at = p.win_reach_at = p.created_at;
        tx.CreatePlayer(p);
      }
    });
    if (!ok) {
      std::cerr << "writing players failed\n";
      return 1;
    }
  }
  std::ofstream out(argv[4]);
  for (int64_t first = 0; first < std::min(sessions, players); first += kBatch) {
    const bool ok = storage->Write([&](StorageTx& tx) {
      for (int64_t i = first; i < std::min({sessions, players, first + kBatch}); ++i) {
        const std::string token = NewSessionToken();
        tx.CreateSession(TokenDigest(token), {i + 1, "seed-" + std::to_string(i), now, now});
        out << token << "\n";
      }
    });
    if (!ok) {
      std::cerr << "writing sessions failed\n";
      return 1;
    }
  }
  return 0;
}
