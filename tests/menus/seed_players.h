#pragma once
// Seeds a game server's database before it starts: ranked players with figures in
// both rankings (and, if asked, a record of some levels each), and a player on a given
// device part-way through the levels. Straight into storage, in one transaction, so
// that 100 000 players take a second rather than 100 000 logins.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "server/sqlite_storage.h"

struct TMenus_Seed {
  int ranked_players = 0;         // other players with figures in both rankings
  int owner_cleared = 0;          // levels 1..n cleared by the device's player
  std::vector<int> record_level;  // levels of which every ranked player has a record
  std::vector<std::string> nicknames;  // of the first ranked players ("Player N" after them)
};

// Player i ranks i-th: 3 (n - i) stars, level n - i, (n - i) / 2 wins.
inline bool Seed_Players(const std::filesystem::path& db, const TMenus_Seed& seed, const std::string& device,
                         std::vector<int64_t>* ranked_ids, int64_t* owner_id, std::string* error) {
  if (seed.ranked_players == 0 && seed.owner_cleared == 0) return true;
  using namespace quellor::server;
  SqliteSettings settings;
  settings.path = db.string();
  settings.synchronous_full = false;
  auto storage = SqliteStorage::Open(settings, error);
  if (!storage) return false;
  const char* countries[] = {"tw", "us", "jp", "de", "fr", "br", "kr", "gb"};
  return storage->Write([&](StorageTx& tx) {
    const int n = seed.ranked_players;
    for (int i = 0; i < n; ++i) {
      Player p;
      p.nickname = static_cast<size_t>(i) < seed.nicknames.size() ? seed.nicknames[static_cast<size_t>(i)]
                                                                 : "Player " + std::to_string(i + 1);
      p.os = i % 3 == 0 ? "iOS" : i % 3 == 1 ? "Android" : "Linux";
      p.country = countries[i % 8];
      p.hints = 30;
      p.created_at = p.login_at = 1'700'000'000;
      p.stars_total = 3 * (n - i);
      p.level_top = n - i;
      p.time_total = 30.0 * (i + 1);
      p.level_reach_at = 1'700'000'000 + i;
      p.wins = (n - i) / 2;
      p.win_time = 20.0 * (i + 1);
      p.win_reach_at = 1'700'000'000 + i;
      p.cleared_count = p.level_top;
      const int64_t id = tx.CreatePlayer(p);
      if (ranked_ids) ranked_ids->push_back(id);
      for (int level : seed.record_level) {
        tx.PutProgress(id, LevelProgress{level, 3, 40.0 + i, false});
        tx.PutRecord(PlayRecord{id, level, "[Data]\r\n0=6,40.5\r\n", 40.5, 1'700'000'000});
      }
    }
    if (seed.owner_cleared > 0) {
      Player owner;
      owner.nickname = "Tester";
      owner.os = "Android";
      owner.country = "tw";
      owner.hints = 30;
      owner.created_at = owner.login_at = 1'700'000'000;
      owner.id = tx.CreatePlayer(owner);
      if (owner_id) *owner_id = owner.id;
      tx.LinkDevice(device, owner.id);
      for (int level = 1; level <= seed.owner_cleared; ++level) {
        tx.PutProgress(owner.id, LevelProgress{level, 1 + level % 3, 20.0 + level % 7, level % 5 == 0});
      }
      tx.SumProgress(owner);
      owner.level_reach_at = 1'700'000'100;
      tx.UpdatePlayer(owner);
    }
  });
}
