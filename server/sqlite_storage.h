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
  // Players whose rows the read commands answer from memory.
  size_t player_cache_size = 100'000;
  // An existing file of zero bytes is a database that lost everything (a truncated
  // copy, a failed restore): refused unless the operator asks for a new database.
  bool new_database = false;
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
