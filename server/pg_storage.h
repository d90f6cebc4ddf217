#pragma once
// Storage on a PostgreSQL database (libpq), shared by several server processes.
//
// Kept beside the database are only the player at a ranking position and a player's
// places as counted for its figures, each for at most `rank_row_cache_ms`: every
// process reads player rows and a player's own positions after its own change from the
// database, and confirms a session it keeps by its player's session generation in the
// command's first statement, so a change committed by one process is what the next
// command of any other sees (others' moves in the rankings within that time). The writers of a process are batched as SQLite's are:
// one transaction, each work under its own savepoint, one commit; a few batches run at
// once. A writer locks the player row it reads to change (and the device, login name
// or address it counts by), so writes of one player take turns across every process
// (no lost update) while those of others go on; every wait is bounded (lock_timeout,
// statement_timeout), and a transaction left open by a stopped process is ended.
// Readers run in a REPEATABLE READ snapshot. Parameterised statements only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/storage.h"

namespace quellor::server {

struct PgSettings {
  std::string url;  // postgres://… or postgresql://…; may carry a password
  int pool_size = 4;     // connections of the readers
  int write_batches = 2;  // batches of writers at once, each on a connection of its own
  // A statement waiting for a lock longer than this, or running longer than that,
  // fails (its command is answered 503).
  int lock_timeout_ms = 3000;
  int statement_timeout_ms = 5000;
  // A transaction its client left open this long is ended by the database, and its
  // locks with it (a frozen or partitioned process).
  int idle_in_transaction_timeout_ms = 5000;
  // Both ends probe a silent connection: after idle s, every interval s, count times;
  // and give up on unacknowledged data after tcp_user_timeout.
  int keepalive_idle_seconds = 10;
  int keepalive_interval_seconds = 5;
  int keepalive_count = 3;
  int tcp_user_timeout_ms = 30000;
  int connect_timeout_seconds = 5;
  // How long this process answers the player at a ranking position, and a player's
  // places while its figures stay as they were, from memory (0: never): another
  // player's change shows within that time.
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
