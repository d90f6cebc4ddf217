#pragma once
// Storage on a SQLite file: WAL, a busy time-out, prepared statements only, schema
// versions with migrations. One connection per concurrent transaction, from a pool.

#include <cstddef>
#include <memory>
#include <string>

#include "server/player_cache.h"
#include "server/storage.h"

namespace quellor::server {

struct SqliteSettings {
  std::string path;
  int pool_size = 4;
  int busy_timeout_ms = 5000;
  // FULL survives a power cut; NORMAL survives a killed process only.
  bool synchronous_full = true;
  // Memory for the player rows the read commands answer from (about 150 bytes a
  // guest: a million players in the default).
  size_t player_cache_bytes = size_t{160} << 20;
  // An existing file of zero bytes is a database that lost everything (a truncated
  // copy, a failed restore): refused unless the operator asks for a new database.
  bool new_database = false;
  // When the rankings' order is loaded into memory: on a thread of its own while the
  // process serves (positions are counted in the database until it is ready), before
  // Open returns, or never (positions always counted in the database).
  enum class RankingLoad { kBesideServing, kAtOpen, kNever };
  RankingLoad ranking_load = RankingLoad::kBesideServing;
};

class SqliteStorage : public Storage {
 public:
  // Opens (creating when missing) and migrates the database; null with a reason
  // when that fails.
  static std::unique_ptr<SqliteStorage> Open(const SqliteSettings& settings, std::string* error);
  ~SqliteStorage() override;

  bool Read(const Work& work) override;
  bool Write(const Work& work) override;
  bool Ping() override;

  // Look-ups of the player cache; transactions that failed.
  CacheLookups PlayerLookups() const override;
  uint64_t Failures() const override;

  // The schema version the file is at.
  int SchemaVersion();
  static int LatestSchemaVersion();

  struct Connection;

 private:
  explicit SqliteStorage(SqliteSettings settings);
  bool Run(const Work& work, bool write);

  struct Pool;
  std::unique_ptr<Pool> pool_;
};

}  // namespace quellor::server
