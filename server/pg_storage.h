#pragma once
// Storage on a PostgreSQL database (libpq), shared by several server processes.
//
// Kept beside the database is only the player at a ranking position, for at most
// `rank_row_cache_ms`: every process reads player rows, sessions and a player's own
// positions from the database, so a change committed by one process is what the next
// command of any other sees. The writers of a process are batched as SQLite's are:
// one transaction, each work under its own savepoint, one commit. The transaction
// takes one transaction-level advisory lock, so batches take turns across every
// process as SQLite's writers do on one file, and a writer's reads are of the newest
// committed rows (no lost update between processes).
// Readers run in a REPEATABLE READ snapshot. Parameterised statements only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/storage.h"

namespace quellor::server {

struct PgSettings {
  std::string url;  // postgres://… or postgresql://…; may carry a password
  int pool_size = 4;
  // How long this process answers the player at a ranking position from memory (0:
  // never): another process's change shows within that time.
  int rank_row_cache_ms = 1000;
  // Milliseconds of a monotonic clock, for that time (tests set their own).
  std::function<int64_t()> clock_ms;
};

class PgStorage : public Storage {
 public:
  // Connects and migrates; null with a reason (never the password) when that fails.
  static std::unique_ptr<PgStorage> Open(const PgSettings& settings, std::string* error);
  ~PgStorage() override;

  bool Read(const Work& work) override;
  bool ReadOne(const Work& work) override;
  bool Write(const Work& work) override;
  bool Ping() override;
  uint64_t Failures() const override;
  bool SharedAcrossProcesses() const override { return true; }

  int SchemaVersion();
  static int LatestSchemaVersion();

  // "host:port/dbname" of a connection string: what may be logged of it.
  static std::string Describe(const std::string& url);

  struct Connection;

 private:
  PgStorage() = default;
  bool Run(const Work& work, bool write, bool lone);

  struct Pool;
  std::unique_ptr<Pool> pool_;
};

}  // namespace quellor::server
