#include "server/pg_storage.h"

#include <libpq-fe.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/ascii_text.h"
#include "common/debug_log.h"
#include "server/pg_migrations.h"
#include "server/player_cache.h"
#include "server/write_batcher.h"

namespace quellor::server {
namespace {

constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(5170002)";
// Blocks that grew or shrank past their bounds in the commits so far are cut or merged
// (pg_migrations.cpp): one statement of its own, so no client holds its lock.
constexpr const char* kRebalance = "SELECT level_rank_blocks_rebalance(), win_rank_blocks_rebalance()";

// What a writer claims besides player rows, each kind keyed by a text: the key's lock
// is held to the commit, so two writers never read, change and write one of them at
// once (on one process or several).
enum class Claim : int { Device = 1, FailureCount = 2, LoginName = 3, ForgetAddress = 4, ResetLinks = 5 };

// ReadPlayer reads these by position, 0 to 23, so a column added or moved here must be added or
// moved there too. A missing login name, NULL in the table, is read as an empty string.
constexpr const char* kPlayerColumns =
    "id, nickname, image_name, os, country, hints, admin, remove_ad_flag, remove_ad_time, "
    "remove_ad_day, COALESCE(login_name, ''), key_hash, created_at, login_at, free_hint_day, "
    "free_hint_count, stars_total, level_top, time_total, level_reach_at, wins, win_time, "
    "win_reach_at, cleared_count";

// A ranking's blocks and its order, as the players table and the blocks table name it.
struct Ranking {
  // The name of the table with one row per block: the key of the block's start and, in players,
  // its count.
  const char* blocks;
  // The columns of the order, the most significant first, all ascending. They end in id, so two
  // players never tie for a place.
  std::vector<const char*> keys;
};
const Ranking kLevelRanking{"level_rank_blocks", {"level_key_stars", "level_key_top", "time_total", "level_reach_at", "id"}};
const Ranking kWinRanking{"win_rank_blocks", {"win_key", "win_time", "win_reach_at", "id"}};

// The key columns as a comma-separated list. For the win ranking and the prefix "b." it gives
// "b.win_key, b.win_time, b.win_reach_at, b.id"; the suffix " DESC" turns the order round for an
// ORDER BY.
std::string KeyList(const Ranking& r, const std::string& prefix = "", const std::string& suffix = "") {
  std::string out;
  for (const char* key : r.keys) out += (out.empty() ? "" : ", ") + prefix + key + suffix;
  return out;
}

// The players strictly ahead of the key given as $1, $2, … (the ranking's order). The
// count within the block walks the block's own players, as many as its count says:
// PostgreSQL's index scan stops at a row comparison's upper bound only where the
// first column differs, so "< key" alone would walk on through every player who
// shares the first figure (tens of thousands of one win count).
// The key is $first, $first + 1, … or, with `prefix`, the columns of a row of players
// named so.
std::string PositionSql(const Ranking& r, const std::string& prefix = "", size_t first = 1) {
  std::string params;
  for (size_t i = 0; i < r.keys.size(); ++i)
    params += (i > 0 ? ", " : "") + (prefix.empty() ? "$" + std::to_string(first + i) : prefix + r.keys[i]);
  const std::string keys = "(" + KeyList(r) + ")", block = "(" + KeyList(r, "b.") + ")";
  return "SELECT (SELECT COALESCE(SUM(x.players), 0) FROM " + std::string(r.blocks) + " x WHERE (" +
         KeyList(r, "x.") + ") < " + block + ") + (SELECT COUNT(*) FROM (SELECT " + KeyList(r) +
         " FROM players WHERE " + keys + " >= " + block + " ORDER BY " + KeyList(r) + " LIMIT b.players) w WHERE (" +
         KeyList(r, "w.") + ") < (" + params + ")) FROM (SELECT * FROM " + r.blocks + " WHERE " + keys + " <= (" +
         params + ") ORDER BY " + KeyList(r, "", " DESC") + " LIMIT 1) b";
}

// The player at position $1: its block from the running sum of the blocks' counts,
// then a short walk along the ranking's index from the block's first key, reading the
// index alone; the row itself is then read by its id.
std::string PlayerAtSql(const Ranking& r) {
  // With blocks of 100, 80 and 120 players, before is 0, 100 and 180. For $1 = 150 the last block
  // with before <= 150 is the second, and the walk skips 150 - 100 = 50 players from its first
  // key. Where an empty block shares its before with the next one, the descending order picks the
  // later. A position past the end finds no id, so no row comes back. The cast gives before, and
  // with it $1, a whole-number type that OFFSET takes.
  const std::string keys = "(" + KeyList(r) + ")";
  return std::string("SELECT ") + kPlayerColumns + " FROM players WHERE id = (SELECT q.id FROM (SELECT * FROM (SELECT " +
         KeyList(r) + ", (SUM(players) OVER (ORDER BY " + KeyList(r) + ") - players)::bigint AS before FROM " +
         r.blocks + ") c WHERE before <= $1 ORDER BY " + KeyList(r, "", " DESC") +
         " LIMIT 1) b, LATERAL (SELECT id FROM players WHERE " + keys + " >= (" + KeyList(r, "b.") + ") ORDER BY " +
         KeyList(r) + " OFFSET $1 - b.before LIMIT 1) q)";
}

// The same without the blocks: a count along the ranking's index, and the player
// that many places down it.
std::string CountAheadSql(const Ranking& r) {
  std::string params;
  for (size_t i = 1; i <= r.keys.size(); ++i) params += (i > 1 ? ", $" : "$") + std::to_string(i);
  return "SELECT COUNT(*) FROM players WHERE (" + KeyList(r) + ") < (" + params + ")";
}

std::string CountedPlayerAtSql(const Ranking& r) {
  return std::string("SELECT ") + kPlayerColumns + " FROM players ORDER BY " + KeyList(r) + " OFFSET $1 LIMIT 1";
}

// Values travel as text (binary for bytes), never inside the statement's text.
class PgParams {
 public:
  PgParams& Add(int64_t v) { return Push(std::to_string(v)); }
  PgParams& Add(int v) { return Add(static_cast<int64_t>(v)); }
  // to_chars ignores the locale and writes the shortest text that reads back as the same double:
  // 0.1 travels as "0.1".
  PgParams& Add(double v) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;  // shortest exact form
    return Push(std::string(buffer, end));
  }
  PgParams& Add(const std::string& v) { return Push(v); }
  // The empty value is only a placeholder that keeps the three vectors equally long; the flag is
  // what makes the parameter NULL, as opposed to an empty string.
  PgParams& AddNull() {
    values_.emplace_back();
    nulls_.push_back(true);
    binary_.push_back(0);
    return *this;
  }
  // Sent in binary format, for which libpq goes by the length given, so zero bytes inside a
  // picture survive.
  PgParams& AddBytes(const std::string& v) {
    Push(v);
    binary_.back() = 1;
    return *this;
  }

  int Count() const { return static_cast<int>(values_.size()); }
  // Appends to both vectors, which must come in empty. The pointers lead into values_, so they
  // hold only while this object lives and nothing more is added to it.
  void Arrays(std::vector<const char*>& values, std::vector<int>& lengths) const {
    for (size_t i = 0; i < values_.size(); ++i) {
      values.push_back(nulls_[i] ? nullptr : values_[i].data());
      lengths.push_back(static_cast<int>(values_[i].size()));
    }
  }
  const int* Formats() const { return binary_.data(); }

 private:
  PgParams& Push(std::string v) {
    values_.push_back(std::move(v));
    nulls_.push_back(false);
    binary_.push_back(0);
    return *this;
  }
  // Entry i of each of the three vectors describes parameter $i+1; they grow together.
  std::vector<std::string> values_;
  std::vector<bool> nulls_;
  std::vector<int> binary_;
};

class PgResult {
 public:
  explicit PgResult(PGresult* r) : r_(r) {}
  ~PgResult() { PQclear(r_); }
  PgResult(PgResult&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;

  PGresult* Release() { return std::exchange(r_, nullptr); }
  int Rows() const { return PQntuples(r_); }
  int64_t Affected() const { return std::atoll(PQcmdTuples(r_)); }
  std::string_view Command() const { return PQcmdStatus(r_); }
  int64_t Int(int row, int col) const { return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }
  double Real(int row, int col) const { return std::strtod(PQgetvalue(r_, row, col), nullptr); }
  bool IsNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
  std::string Text(int row, int col) const {
    return std::string(PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col)));
  }

 private:
  PGresult* r_;
};

Player ReadPlayer(const PgResult& s, int row) {
  Player p;
  p.id = s.Int(row, 0);
  p.nickname = s.Text(row, 1);
  p.image_name = s.Text(row, 2);
  p.os = s.Text(row, 3);
  p.country = s.Text(row, 4);
  p.hints = static_cast<int>(s.Int(row, 5));
  p.admin = s.Int(row, 6) != 0;
  p.remove_ad_flag = static_cast<int>(s.Int(row, 7));
  p.remove_ad_time = s.Int(row, 8);
  p.remove_ad_day = static_cast<int>(s.Int(row, 9));
  p.login_name = s.Text(row, 10);
  p.key_hash = s.Text(row, 11);
  p.created_at = s.Int(row, 12);
  p.login_at = s.Int(row, 13);
  p.free_hint_day = s.Int(row, 14);
  p.free_hint_count = static_cast<int>(s.Int(row, 15));
  p.stars_total = static_cast<int>(s.Int(row, 16));
  p.level_top = static_cast<int>(s.Int(row, 17));
  p.time_total = s.Real(row, 18);
  p.level_reach_at = s.Int(row, 19);
  p.wins = static_cast<int>(s.Int(row, 20));
  p.win_time = s.Real(row, 21);
  p.win_reach_at = s.Int(row, 22);
  p.cleared_count = static_cast<int>(s.Int(row, 23));
  return p;
}

// The values of $1 to $23, in the column order that CreatePlayer and UpdatePlayer both write out.
// The id is not among them: an insert gets a new one, and an update adds it as $24.
PgParams PlayerParams(const Player& p) {
  PgParams a;
  a.Add(p.nickname).Add(p.image_name).Add(p.os).Add(p.country).Add(p.hints).Add(p.admin ? 1 : 0);
  a.Add(p.remove_ad_flag).Add(p.remove_ad_time).Add(p.remove_ad_day);
  // No login name is stored as NULL, the counterpart of the COALESCE in kPlayerColumns.
  if (p.login_name.empty()) a.AddNull(); else a.Add(p.login_name);
  a.Add(p.key_hash).Add(p.created_at).Add(p.login_at).Add(p.free_hint_day).Add(p.free_hint_count);
  a.Add(p.stars_total).Add(p.level_top).Add(p.time_total).Add(p.level_reach_at).Add(p.wins);
  a.Add(p.win_time).Add(p.win_reach_at).Add(p.cleared_count);
  return a;
}

// Expects the columns level, stars, best_time, won in this order.
LevelProgress ReadProgress(const PgResult& s, int row) {
  return {static_cast<int>(s.Int(row, 0)), static_cast<int>(s.Int(row, 1)), s.Real(row, 2), s.Int(row, 3) != 0};
}

// libpq would print notices to stderr by itself, such as the one CREATE TABLE IF NOT EXISTS gives
// when the table is there.
void IgnoreNotice(void*, const char*) {}


// What was read lately, each entry for a short time (`ttl_ms`, 0: nothing is kept), by
// a number: sharded, each shard dropping its least recently used entries when over its
// share of the memory.
template <class TValue>
class RecentCache {
 public:
  RecentCache(int ttl_ms, std::function<int64_t()> clock_ms, size_t capacity_bytes)
      : ttl_ms_(ttl_ms), clock_ms_(std::move(clock_ms)) {
    if (!clock_ms_)
      clock_ms_ = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
      };
    for (auto& shard : shards_) shard = std::make_unique<Shard>(capacity_bytes / kShards + 1);
  }
  bool Enabled() const { return ttl_ms_ > 0; }
  int64_t Now() const { return clock_ms_(); }
  // read(the value kept for the key), when it was read within the time.
  template <class Read>
  auto Find(int64_t key, Read read) const -> std::optional<decltype(read(std::declval<const TValue&>()))> {
    Shard& shard = ShardOf(key);
    std::lock_guard lock(shard.mutex);
    const Entry* entry = shard.entries.Find(key);
    if (!entry || Now() - entry->read_at >= ttl_ms_) return std::nullopt;
    return read(entry->value);
  }
  // Kept from `read_at`, the time before the statement that read it was sent.
  void Fill(int64_t key, TValue value, int64_t read_at) {
    Shard& shard = ShardOf(key);
    std::lock_guard lock(shard.mutex);
    shard.entries.Put(key, Entry{std::move(value), read_at});
  }

 private:
  struct Entry {
    TValue value;
    int64_t read_at = 0;
  };
  struct Weigh {
    size_t operator()(int64_t, const Entry& entry) const {
      size_t heap = 0;
      if constexpr (requires { entry.value.HeapSize(); }) heap = entry.value.HeapSize();
      return sizeof(int64_t) + sizeof(Entry) + 24 + heap;
    }
  };
  struct Shard {
    explicit Shard(size_t capacity) : entries(capacity) {}
    mutable std::mutex mutex;
    LruMap<int64_t, Entry, Weigh> entries;
  };
  static constexpr size_t kShards = 16;
  Shard& ShardOf(int64_t key) const { return *shards_[static_cast<uint64_t>(key) % kShards]; }
  int64_t ttl_ms_;
  std::function<int64_t()> clock_ms_;
  std::array<std::unique_ptr<Shard>, kShards> shards_;
};

// The players at ranking positions (position * 2 + ranking): the rows of a leaderboard
// are asked for by every player looking at it.
using RankRowCache = RecentCache<PackedBytes>;

// A player's places as counted lately, with the figures they were counted for: a
// player whose figures changed since (its own write) is counted again.
struct KeptPlaces {
  int stars_total = 0, level_top = 0, wins = 0;
  double time_total = 0, win_time = 0;
  int64_t level_reach_at = 0, win_reach_at = 0;
  int64_t level_position = 0, win_position = 0;
};
using PlaceCache = RecentCache<KeptPlaces>;

// Whether the database answers connections. While it does not (its host cut off or
// stopped), one connection at a time tries to be made again, and no sooner after a
// failed try than that try took (a refused one is tried again at once, one that waited
// out connect_timeout only that long after): the works of the others fail at once
// (503) instead of queueing behind the tries.
struct PgLink {
  std::atomic<bool> unreachable{false};
  std::atomic<bool> reconnecting{false};
  std::atomic<int64_t> next_try_ms{0};  // steady clock
  std::atomic<int64_t> last_try_took_ms{0};
  // An answer came: the database is reachable again, so the connections lost meanwhile
  // are made anew when next used, not one at a time. (A health check may be answered
  // on a connection that sat idle through the outage, and no try was made.)
  void Reached() {
    if (!unreachable.load(std::memory_order_relaxed)) return;
    next_try_ms = 0;
    unreachable = false;
  }
  static int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

struct PgStorage::Connection : public StorageTx {
  PGconn* conn = nullptr;
  PgLink* link = nullptr;
  // How long a round trip waits for its answer (0: as long as it takes). Past it the
  // database is taken to be out of reach (a host cut off drops packets rather than
  // refusing them, and TCP would hold the statement for tens of seconds): the
  // connection is shut, its work fails, and it is made anew before its next use.
  int reply_timeout_ms = 0;
  bool timed_out = false;  // the last round trip got no answer in time
  // Statement text to the name it was prepared under on this connection; the texts
  // are literals or statics that outlive it.
  std::unordered_map<std::string_view, std::string> prepared;
  // A read of one statement runs it alone, in its own snapshot: one round trip. Should
  // it run a second, a REPEATABLE READ transaction begins there for the rest.
  bool lone_statement = false;
  int statements = 0;
  bool begun = false;
  RankRowCache* rank_rows = nullptr;
  PlaceCache* places = nullptr;

  // The player at a position: from the cache of a read, else by `sql`.
  std::optional<Player> PlayerAt(int which, const std::string& sql, int64_t idx) {
    if (idx < 0) return std::nullopt;
    const bool cached = lone_statement && !begun && rank_rows && rank_rows->Enabled();
    const int64_t key = idx * 2 + which;
    if (cached)
      if (auto hit = rank_rows->Find(key, [](const PackedBytes& row) { return PlayerCache::Unpack(row.View()).player; }))
        return *hit;
    const int64_t read_at = rank_rows->Now();
    auto player = OnePlayer(sql, PgParams().Add(idx));
    if (cached && player) rank_rows->Fill(key, PlayerCache::Pack({*player, 0, std::nullopt}), read_at);
    return player;
  }

  bool writing = false;          // in a write batch: rows read to change are locked
  bool players_changed = false;  // the batch wrote player rows (their blocks may need cutting)

  void ClaimKey(Claim kind, const std::string& key) {
    if (writing) Query("SELECT pg_advisory_xact_lock($1, hashtext($2))", PgParams().Add(static_cast<int>(kind)).Add(key));
  }

  // A connection attempt that failed still leaves a handle to finish, which OpenConnection relies
  // on when it throws.
  ~Connection() override {
    if (conn) PQfinish(conn);
  }

  // Falls back to the connection's own message when there is no result or it carries no primary
  // message, as when the server has gone.
  static std::string ErrorOf(const PGresult* r, PGconn* conn) {
    // The primary message only: its detail may quote a row's values.
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return std::string("postgres: ") + (primary ? primary : PQerrorMessage(conn));
  }

  // Takes over the result: it returns it wrapped or clears it and throws. The message is copied
  // first, because the primary text lies inside the result. A null result has an error status in
  // libpq and so throws too.
  PgResult Check(PGresult* r) {
    const auto status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return PgResult(r);
    const std::string message = ErrorOf(r, conn);
    PQclear(r);
    throw StorageError(message);
  }

  // Waits until the socket is ready for `events` or the deadline passes (false).
  bool WaitFor(short events, std::chrono::steady_clock::time_point deadline) const {
    for (;;) {
      int wait_ms = -1;
      if (reply_timeout_ms > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        wait_ms = static_cast<int>(left.count());
      }
      pollfd fd{PQsocket(conn), events, 0};
      const int n = poll(&fd, 1, wait_ms);
      if (n > 0) return true;
      if (n == 0) return false;
      if (errno != EINTR) return true;  // the next read or write tells what went wrong
    }
  }

  std::chrono::steady_clock::time_point Deadline() const {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(reply_timeout_ms);
  }

  // Waits until the next result of what was sent can be taken without blocking; past
  // the deadline the connection is abandoned (throws).
  void AwaitResult(std::chrono::steady_clock::time_point deadline) {
    while (PQisBusy(conn)) {
      if (!WaitFor(POLLIN, deadline)) Abandon();
      if (!PQconsumeInput(conn)) return;  // lost: the next result says so
    }
  }

  // The answer to what was just sent (the last result of a script, as PQexec gives),
  // within reply_timeout_ms; null when nothing could be sent.
  PGresult* Await(int sent) {
    timed_out = false;
    if (!sent) return nullptr;
    const auto deadline = Deadline();
    for (int flushed; (flushed = PQflush(conn)) != 0;)
      if (flushed < 0 || !WaitFor(POLLOUT, deadline)) Abandon();
    std::unique_ptr<PGresult, decltype(&PQclear)> last(nullptr, PQclear);
    for (;;) {
      AwaitResult(deadline);
      PGresult* r = PQgetResult(conn);
      if (!r) break;
      last.reset(r);
    }
    if (last && link && PQstatus(conn) == CONNECTION_OK) link->Reached();
    return last.release();
  }

  // Shuts a connection whose answer did not come: libpq then reads its end and marks
  // it lost. Throws, as every failed round trip does.
  [[noreturn]] void Abandon() {
    if (PQsocket(conn) >= 0) shutdown(PQsocket(conn), SHUT_RDWR);
    PQconsumeInput(conn);
    while (PGresult* r = PQgetResult(conn)) PQclear(r);
    timed_out = true;
    if (link) link->unreachable = true;
    throw StorageError("postgres: no answer within " + std::to_string(reply_timeout_ms) +
                       " ms; the connection is dropped");
  }

  // A whole script of fixed text (transactions, migrations).
  void Exec(const char* sql) { Check(Await(PQsendQuery(conn, sql))); }

  void Commit() {
    // PostgreSQL answers the COMMIT of a transaction in error with ROLLBACK, not an error.
    if (Check(Await(PQsendQuery(conn, "COMMIT"))).Command() != "COMMIT")
      throw StorageError("postgres: the transaction was rolled back");
  }

  const std::string& Prepared(std::string_view sql) {
    auto it = prepared.find(sql);
    if (it == prepared.end()) {
      std::string name = "q" + std::to_string(prepared.size());
      Check(Await(PQsendPrepare(conn, name.c_str(), std::string(sql).c_str(), 0, nullptr)));
      it = prepared.emplace(sql, std::move(name)).first;
    }
    return it->second;
  }

  PgResult Query(std::string_view sql, const PgParams& params = {}, bool binary_result = false) {
    // A pipeline a lost connection left behind, the connection made anew since.
    if (PQpipelineStatus(conn) != PQ_PIPELINE_OFF) PQexitPipelineMode(conn);
    if (lone_statement && statements++ == 1) {
      Exec("BEGIN ISOLATION LEVEL REPEATABLE READ");
      begun = true;
    }
    const std::string& name = Prepared(sql);
    std::vector<const char*> values;
    std::vector<int> lengths;
    params.Arrays(values, lengths);
    if (confirm) return QueryConfirmed(name, params, values, lengths, binary_result);
    return Check(Await(PQsendQueryPrepared(conn, name.c_str(), params.Count(), values.data(), lengths.data(),
                                           params.Formats(), binary_result ? 1 : 0)));
  }

  // A session from memory to confirm (ConfirmSession): the player and its session
  // generation as kept.
  struct Confirm {
    int64_t player_id = 0;
    int64_t generation = 0;
  };
  std::optional<Confirm> confirm;
  static constexpr const char* kGenerationSql = "SELECT session_gen FROM players WHERE id = $1";

  void ConfirmSession(int64_t player_id, int64_t generation) override { confirm = Confirm{player_id, generation}; }

  // The generation read for the pending confirmation (nothing: no such player).
  void Confirmed(std::optional<int64_t> read) {
    const Confirm wanted = *confirm;
    confirm.reset();
    if (read != wanted.generation) throw SessionMoved();
  }

  // A work that ran no statement confirms its session by itself.
  void ConfirmPending() {
    if (!confirm) return;
    const Confirm wanted = *confirm;
    confirm.reset();
    const std::string player = std::to_string(wanted.player_id);
    const char* values[] = {player.c_str()};
    auto r = Check(Await(PQsendQueryPrepared(conn, Prepared(kGenerationSql).c_str(), 1, values, nullptr, nullptr, 0)));
    confirm = wanted;
    Confirmed(r.Rows() ? std::optional<int64_t>(r.Int(0, 0)) : std::nullopt);
  }

  // A connection left in pipeline mode would refuse every later statement: one that
  // cannot leave it is dropped, to be made anew before its next use.
  void EndPipeline() {
    if (PQexitPipelineMode(conn)) return;
    if (PQsocket(conn) >= 0) shutdown(PQsocket(conn), SHUT_RDWR);
    PQconsumeInput(conn);
    throw StorageError("postgres: a pipeline could not be ended; the connection is dropped");
  }

  // The confirmation and the statement sent together (libpq's pipeline): one round
  // trip, waited for as long as any other. Both run before either answer is read; a
  // write's statement is taken back with its work when the session moved, a read's has
  // changed nothing.
  PgResult QueryConfirmed(const std::string& name, const PgParams& params, const std::vector<const char*>& values,
                          const std::vector<int>& lengths, bool binary_result) {
    const std::string& guard = Prepared(kGenerationSql);
    const std::string player = std::to_string(confirm->player_id);
    const char* guard_values[] = {player.c_str()};
    if (!PQenterPipelineMode(conn)) throw StorageError(ErrorOf(nullptr, conn));
    timed_out = false;
    const bool sent = PQsendQueryPrepared(conn, guard.c_str(), 1, guard_values, nullptr, nullptr, 0) &&
                      PQsendQueryPrepared(conn, name.c_str(), params.Count(), values.data(), lengths.data(),
                                          params.Formats(), binary_result ? 1 : 0) &&
                      PQpipelineSync(conn);
    // Each statement's result, then a null; the sync's last.
    std::vector<PgResult> results;
    try {
      const auto deadline = Deadline();
      for (int flushed; sent && (flushed = PQflush(conn)) != 0;)
        if (flushed < 0 || !WaitFor(POLLOUT, deadline)) Abandon();
      for (int nulls = 0; sent && nulls < 2;) {
        AwaitResult(deadline);
        PGresult* r = PQgetResult(conn);
        if (!r) {
          if (PQstatus(conn) != CONNECTION_OK) break;
          ++nulls;
          continue;
        }
        nulls = 0;
        if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
          PQclear(r);
          break;
        }
        results.emplace_back(r);
      }
    } catch (...) {
      PQexitPipelineMode(conn);  // a dropped connection is made anew before its next use
      throw;
    }
    if (results.size() != 2) {
      const std::string lost = ErrorOf(nullptr, conn);
      EndPipeline();
      throw StorageError(lost);
    }
    EndPipeline();
    if (link) link->Reached();
    PgResult checked_guard = Check(results[0].Release());
    Confirmed(checked_guard.Rows() ? std::optional<int64_t>(checked_guard.Int(0, 0)) : std::nullopt);
    return Check(results[1].Release());
  }

  std::optional<Player> OnePlayer(std::string_view sql, const PgParams& params) {
    auto r = Query(sql, params);
    if (r.Rows() == 0) return std::nullopt;
    return ReadPlayer(r, 0);
  }

  // No row gives 0, the same as a stored 0; where the two must be told apart, MaybeInt is the one
  // to use.
  int64_t OneInt(std::string_view sql, const PgParams& params) {
    auto r = Query(sql, params);
    return r.Rows() ? r.Int(0, 0) : 0;
  }

  std::optional<int64_t> MaybeInt(std::string_view sql, const PgParams& params) {
    auto r = Query(sql, params);
    if (r.Rows() == 0) return std::nullopt;
    return r.Int(0, 0);
  }

  std::vector<std::string> Texts(std::string_view sql, const PgParams& params) {
    auto r = Query(sql, params);
    std::vector<std::string> out;
    for (int i = 0; i < r.Rows(); ++i) out.push_back(r.Text(i, 0));
    return out;
  }

  // A writer locks the row it reads (not its key: rows referring to the player may
  // still be added), so its change rests on the row as committed and no other writer's
  // comes between; the lock waits at most lock_timeout.
  std::optional<Player> FindPlayer(int64_t id) override {
    static const std::string sql = std::string("SELECT ") + kPlayerColumns + " FROM players WHERE id = $1";
    static const std::string locking = sql + " FOR NO KEY UPDATE";
    return OnePlayer(writing ? locking : sql, PgParams().Add(id));
  }

  std::optional<Player> PeekPlayer(int64_t id) override {
    static const std::string sql = std::string("SELECT ") + kPlayerColumns + " FROM players WHERE id = $1";
    return OnePlayer(sql, PgParams().Add(id));
  }

  std::optional<int64_t> FindPlayerByDevice(const std::string& device_id) override {
    ClaimKey(Claim::Device, device_id);
    return MaybeInt("SELECT player_id FROM devices WHERE device_id = $1", PgParams().Add(device_id));
  }

  std::optional<Player> FindPlayerByLoginName(const std::string& name) override {
    if (name.empty()) return std::nullopt;
    ClaimKey(Claim::LoginName, AsciiLower(name));
    static const std::string sql = std::string("SELECT ") + kPlayerColumns +
                                   " FROM players WHERE lower(login_name COLLATE \"C\") = lower($1 COLLATE \"C\")";
    static const std::string locking = sql + " FOR NO KEY UPDATE";
    return OnePlayer(writing ? locking : sql, PgParams().Add(name));
  }

  int64_t CreatePlayer(const Player& p) override {
    players_changed = true;
    return OneInt(
        "INSERT INTO players(nickname, image_name, os, country, hints, admin, remove_ad_flag, "
        "remove_ad_time, remove_ad_day, login_name, key_hash, created_at, login_at, free_hint_day, "
        "free_hint_count, stars_total, level_top, time_total, level_reach_at, wins, win_time, "
        "win_reach_at, cleared_count) VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, "
        "$14, $15, $16, $17, $18, $19, $20, $21, $22, $23) RETURNING id",
        PlayerParams(p));
  }

  void UpdatePlayer(const Player& p) override {
    players_changed = true;
    Query(
        "UPDATE players SET nickname = $1, image_name = $2, os = $3, country = $4, hints = $5, "
        "admin = $6, remove_ad_flag = $7, remove_ad_time = $8, remove_ad_day = $9, login_name = $10, "
        "key_hash = $11, created_at = $12, login_at = $13, free_hint_day = $14, free_hint_count = $15, "
        "stars_total = $16, level_top = $17, time_total = $18, level_reach_at = $19, wins = $20, "
        "win_time = $21, win_reach_at = $22, cleared_count = $23 WHERE id = $24",
        PlayerParams(p).Add(p.id));
  }

  // A device belongs to one player at a time: linking it again moves it to the new player.
  void LinkDevice(const std::string& device_id, int64_t player_id) override {
    Query("INSERT INTO devices(device_id, player_id) VALUES($1, $2) "
          "ON CONFLICT(device_id) DO UPDATE SET player_id = excluded.player_id",
          PgParams().Add(device_id).Add(player_id));
  }

  // Ends the device's earlier sessions before adding the new one, so a device has one session, and
  // returns the digests of those it ended.
  std::vector<std::string> CreateSession(const std::string& digest, const SessionRow& row) override {
    auto ended = Texts("DELETE FROM sessions WHERE device_id = $1 RETURNING digest", PgParams().Add(row.device_id));
    Query("INSERT INTO sessions(digest, player_id, device_id, created_at, last_seen) VALUES($1, $2, $3, $4, $5)",
          PgParams().Add(digest).Add(row.player_id).Add(row.device_id).Add(row.created_at).Add(row.last_seen));
    return ended;
  }

  std::optional<SessionRow> FindSession(const std::string& digest) override {
    auto r = Query("SELECT s.player_id, s.device_id, s.created_at, s.last_seen, p.session_gen FROM sessions s "
                   "JOIN players p ON p.id = s.player_id WHERE s.digest = $1",
                   PgParams().Add(digest));
    if (r.Rows() == 0) return std::nullopt;
    return SessionRow{r.Int(0, 0), r.Text(0, 1), r.Int(0, 2), r.Int(0, 3), r.Int(0, 4)};
  }

  void TouchSession(const std::string& digest, int64_t now) override {
    Query("UPDATE sessions SET last_seen = $2 WHERE digest = $1", PgParams().Add(digest).Add(now));
  }

  void DeleteSession(const std::string& digest) override {
    Query("DELETE FROM sessions WHERE digest = $1", PgParams().Add(digest));
  }

  std::optional<LevelProgress> GetProgress(int64_t player_id, int level) override {
    auto r = Query("SELECT level, stars, best_time, won FROM progress WHERE player_id = $1 AND level = $2",
                   PgParams().Add(player_id).Add(level));
    if (r.Rows() == 0) return std::nullopt;
    return ReadProgress(r, 0);
  }

  // Both ends are included. Levels without a row are left out, so the result can be shorter than
  // the range.
  std::vector<LevelProgress> ProgressRange(int64_t player_id, int from, int to) override {
    auto r = Query(
        "SELECT level, stars, best_time, won FROM progress WHERE player_id = $1 AND level BETWEEN $2 AND $3 "
        "ORDER BY level",
        PgParams().Add(player_id).Add(from).Add(to));
    std::vector<LevelProgress> out;
    for (int i = 0; i < r.Rows(); ++i) out.push_back(ReadProgress(r, i));
    return out;
  }

  // Replaces the stored values even by worse ones; keeping the best stars or time is up to the
  // caller.
  void PutProgress(int64_t player_id, const LevelProgress& p) override {
    Query("INSERT INTO progress(player_id, level, stars, best_time, won) VALUES($1, $2, $3, $4, $5) "
          "ON CONFLICT(player_id, level) DO UPDATE SET stars = excluded.stars, "
          "best_time = excluded.best_time, won = excluded.won",
          PgParams().Add(player_id).Add(p.level).Add(p.stars).Add(p.best_time).Add(p.won ? 1 : 0));
  }

  // Pages count from 0: with a page size of 100, level 100 gives 99 / 100 = 0 and level 101 gives
  // 100 / 100 = 1. Pages without progress are missing from the result. The division truncates
  // towards zero, so without "level >= 1" a level 0 would be counted on page 0.
  std::vector<PageCount> ClearedPerPage(int64_t player_id, int page_size) override {
    std::vector<PageCount> out;
    // Keeps a division by zero out of the statement.
    if (page_size <= 0) return out;
    auto r = Query(
        "SELECT (level - 1) / $2 AS page, COUNT(*) FROM progress WHERE player_id = $1 AND level >= 1 "
        "GROUP BY page ORDER BY page",
        PgParams().Add(player_id).Add(page_size));
    for (int i = 0; i < r.Rows(); ++i) out.push_back({static_cast<int>(r.Int(i, 0)), static_cast<int>(r.Int(i, 1))});
    return out;
  }

  // The lowest level without a row, whatever the stars of the others. With rows for 1, 2, 3 and 5,
  // levels 3 and 5 have no successor, and the lower gives 3 + 1 = 4. Level 1 is asked for
  // separately, since rows 2 and 3 alone would also give 4. The result can be one past the last
  // level that exists.
  int NextUnclearedLevel(int64_t player_id) override {
    return static_cast<int>(OneInt(
        "SELECT CASE WHEN NOT EXISTS(SELECT 1 FROM progress WHERE player_id = $1 AND level = 1) "
        "THEN 1 ELSE (SELECT MIN(p.level) + 1 FROM progress p WHERE p.player_id = $1 AND NOT EXISTS("
        "SELECT 1 FROM progress q WHERE q.player_id = $1 AND q.level = p.level + 1)) END",
        PgParams().Add(player_id)));
  }

  // Recomputes the totals from the progress rows into the player passed in; the table changes only
  // with a later UpdatePlayer. An aggregate without GROUP BY gives one row even for no progress,
  // and COALESCE turns its NULL sums into 0, so row 0 can be read unchecked.
  void SumProgress(Player& player) override {
    auto r = Query(
        "SELECT COALESCE(SUM(stars), 0), COALESCE(MAX(level), 0), COALESCE(SUM(best_time), 0), "
        "COUNT(*) FROM progress WHERE player_id = $1",
        PgParams().Add(player.id));
    player.stars_total = static_cast<int>(r.Int(0, 0));
    player.level_top = static_cast<int>(r.Int(0, 1));
    player.time_total = r.Real(0, 2);
    player.cleared_count = static_cast<int>(r.Int(0, 3));
  }

  // The count is kept in one row, counted at each commit, rather than counted over the
  // whole table (tens of milliseconds at a million).
  // The blocks count a writer's own changes only at its commit: in a write, counts and
  // positions are counted over the rows as the writer sees them, exact but as long as
  // the ranking (the services read positions after their commits).
  static constexpr const char* kCountSql = "SELECT players FROM player_count";
  int64_t PlayerCount() override {
    if (writing) return OneInt("SELECT COUNT(*) FROM players", {});
    return OneInt(kCountSql, {});
  }

  // The count and both positions of the figures $1 to $9 (level key, then win key), in
  // one statement.
  RankFigures RanksOf(const Player& p) override {
    if (writing) return StorageTx::RanksOf(p);
    static const std::string sql = "SELECT (" + std::string(kCountSql) + "), (" + PositionSql(kLevelRanking) +
                                   "), (" + PositionSql(kWinRanking, "", 6) + ")";
    auto r = Query(sql, PgParams()
                            .Add(-static_cast<int64_t>(p.stars_total))
                            .Add(-static_cast<int64_t>(p.level_top))
                            .Add(p.time_total)
                            .Add(p.level_reach_at)
                            .Add(p.id)
                            .Add(-static_cast<int64_t>(p.wins))
                            .Add(p.win_time)
                            .Add(p.win_reach_at)
                            .Add(p.id));
    return {r.Int(0, 0), r.Int(0, 1), r.Int(0, 2)};
  }

  // The player's row, the count, its positions by its committed figures, its pages
  // ("page:count,…") and its session generation, in one statement, which confirms a
  // pending session of the player by itself. A read alone takes the positions from
  // the places kept when they were counted for the figures the player still has: its
  // statement compares them ($3 to $9) and answers -1 instead of counting again, by
  // the position functions, which cost nothing while they are not called.
  std::optional<TitleFigures> TitleFiguresOf(int64_t player_id, int page_size) override {
    if (page_size <= 0 || writing) return StorageTx::TitleFiguresOf(player_id, page_size);
    static const std::string pages_and_generation =
        ", (SELECT string_agg(g.page || ':' || g.n, ',' ORDER BY g.page) FROM (SELECT (level - 1) / $2 AS page, "
        "COUNT(*) AS n FROM progress WHERE player_id = $1 AND level >= 1 GROUP BY page) g), me.session_gen FROM "
        "players me WHERE me.id = $1";
    static const std::string counted = std::string("SELECT ") + kPlayerColumns + ", (" + kCountSql + "), (" +
                                       PositionSql(kLevelRanking, "me.") + "), (" + PositionSql(kWinRanking, "me.") +
                                       ")" + pages_and_generation;
    static const std::string kept_figures =
        "(me.level_key_stars, me.level_key_top, me.time_total, me.level_reach_at, me.win_key, me.win_time, "
        "me.win_reach_at) = ($3, $4, $5, $6, $7, $8, $9)";
    static const std::string if_moved =
        std::string("SELECT ") + kPlayerColumns + ", (" + kCountSql + "), CASE WHEN " + kept_figures +
        " THEN -1 ELSE level_rank_position(me.level_key_stars, me.level_key_top, me.time_total, me.level_reach_at, "
        "me.id) END, CASE WHEN " + kept_figures +
        " THEN -1 ELSE win_rank_position(me.win_key, me.win_time, me.win_reach_at, me.id) END" + pages_and_generation;
    std::optional<Confirm> mine;
    if (confirm && confirm->player_id == player_id) std::swap(mine, confirm);
    const bool keeps = lone_statement && !begun && places && places->Enabled();
    const auto kept = keeps ? places->Find(player_id, [](const KeptPlaces& k) { return k; }) : std::nullopt;
    PgParams params;
    params.Add(player_id).Add(page_size);
    if (kept)
      params.Add(-static_cast<int64_t>(kept->stars_total))
          .Add(-static_cast<int64_t>(kept->level_top))
          .Add(kept->time_total)
          .Add(kept->level_reach_at)
          .Add(-static_cast<int64_t>(kept->wins))
          .Add(kept->win_time)
          .Add(kept->win_reach_at);
    const int64_t read_at = keeps ? places->Now() : 0;
    auto r = Query(kept ? if_moved : counted, params);
    if (mine) {
      confirm = mine;
      Confirmed(r.Rows() ? std::optional<int64_t>(r.Int(0, 28)) : std::nullopt);
    }
    if (r.Rows() == 0) return std::nullopt;
    TitleFigures out{ReadPlayer(r, 0), {r.Int(0, 24), r.Int(0, 25), r.Int(0, 26)}, {}};
    if (kept && out.ranks.level_position < 0) {
      out.ranks.level_position = kept->level_position;
      out.ranks.win_position = kept->win_position;
    } else if (keeps) {
      const Player& p = out.player;
      places->Fill(player_id,
                   {p.stars_total, p.level_top, p.wins, p.time_total, p.win_time, p.level_reach_at, p.win_reach_at,
                    out.ranks.level_position, out.ranks.win_position},
                   read_at);
    }
    const std::string pages = r.Text(0, 27);
    for (size_t at = 0; at < pages.size();) {
      const size_t end = std::min(pages.find(',', at), pages.size());
      const size_t colon = pages.find(':', at);
      if (colon == std::string::npos || colon > end) break;
      out.pages.push_back({std::atoi(pages.c_str() + at), std::atoi(pages.c_str() + colon + 1)});
      at = end + 1;
    }
    return out;
  }

  // Players strictly ahead: those of the blocks before the player's own, and those of
  // its own block before it along the ranking's index (pg_migrations.cpp).
  int64_t LevelRankPosition(const Player& p) override {
    static const std::string sql = PositionSql(kLevelRanking);
    static const std::string counted = CountAheadSql(kLevelRanking);
    return OneInt(writing ? counted : sql, PgParams()
                           .Add(-static_cast<int64_t>(p.stars_total))
                           .Add(-static_cast<int64_t>(p.level_top))
                           .Add(p.time_total)
                           .Add(p.level_reach_at)
                           .Add(p.id));
  }

  std::optional<Player> LevelRankAt(int64_t idx) override {
    static const std::string sql = PlayerAtSql(kLevelRanking);
    static const std::string counted = CountedPlayerAtSql(kLevelRanking);
    if (writing) return idx < 0 ? std::nullopt : OnePlayer(counted, PgParams().Add(idx));
    return PlayerAt(0, sql, idx);
  }

  int64_t WinRankPosition(const Player& p) override {
    static const std::string sql = PositionSql(kWinRanking);
    static const std::string counted = CountAheadSql(kWinRanking);
    return OneInt(writing ? counted : sql, PgParams().Add(-static_cast<int64_t>(p.wins)).Add(p.win_time).Add(p.win_reach_at).Add(p.id));
  }

  std::optional<Player> WinRankAt(int64_t idx) override {
    static const std::string sql = PlayerAtSql(kWinRanking);
    static const std::string counted = CountedPlayerAtSql(kWinRanking);
    if (writing) return idx < 0 ? std::nullopt : OnePlayer(counted, PgParams().Add(idx));
    return PlayerAt(1, sql, idx);
  }

  std::optional<PlayRecord> GetRecord(int64_t player_id, int level) override {
    auto r = Query("SELECT game_data, play_time, updated_at FROM records WHERE player_id = $1 AND level = $2",
                   PgParams().Add(player_id).Add(level));
    if (r.Rows() == 0) return std::nullopt;
    return PlayRecord{player_id, level, r.Text(0, 0), r.Real(0, 1), r.Int(0, 2)};
  }

  void PutRecord(const PlayRecord& rec) override {
    Query("INSERT INTO records(player_id, level, game_data, play_time, updated_at) VALUES($1, $2, $3, $4, $5) "
          "ON CONFLICT(player_id, level) DO UPDATE SET game_data = excluded.game_data, "
          "play_time = excluded.play_time, updated_at = excluded.updated_at",
          PgParams().Add(rec.player_id).Add(rec.level).Add(rec.game_data).Add(rec.play_time).Add(rec.updated_at));
  }

  // The players with the latest records come first, and equal times are settled by the higher id,
  // so that the choice under the limit does not vary between calls.
  std::vector<int64_t> RecordHolders(int level, int64_t excluded, int limit) override {
    auto r = Query(
        "SELECT player_id FROM records WHERE level = $1 AND player_id <> $2 "
        "ORDER BY updated_at DESC, player_id DESC LIMIT $3",
        PgParams().Add(level).Add(excluded).Add(limit));
    std::vector<int64_t> out;
    for (int i = 0; i < r.Rows(); ++i) out.push_back(r.Int(i, 0));
    return out;
  }

  int64_t CreateTicket(const PlayTicket& t) override {
    // Only the latest play of a level can be submitted.
    Query("DELETE FROM tickets WHERE player_id = $1 AND level = $2", PgParams().Add(t.player_id).Add(t.level));
    // shuffles and bombers are not listed, so a new ticket starts with the table's defaults and
    // takes over nothing from the deleted one.
    return OneInt(
        "INSERT INTO tickets(player_id, level, challenger_id, state, issued_at) VALUES($1, $2, $3, $4, $5) "
        "RETURNING id",
        PgParams().Add(t.player_id).Add(t.level).Add(t.challenger_id).Add(t.state).Add(t.issued_at));
  }

  std::optional<PlayTicket> OpenTicket(int64_t player_id, int level) override {
    auto r = Query(
        "SELECT id, challenger_id, state, issued_at, shuffles, bombers FROM tickets WHERE player_id = $1 AND "
        "level = $2 ORDER BY id DESC LIMIT 1",
        PgParams().Add(player_id).Add(level));
    if (r.Rows() == 0) return std::nullopt;
    return PlayTicket{r.Int(0, 0), player_id, level, r.Int(0, 1), static_cast<int>(r.Int(0, 2)), r.Int(0, 3),
                      static_cast<int>(r.Int(0, 4)), static_cast<int>(r.Int(0, 5))};
  }

  void CloseTicket(int64_t ticket_id) override {
    Query("DELETE FROM tickets WHERE id = $1", PgParams().Add(ticket_id));
  }

  // Credits the player's newest ticket, whatever its level. Without a ticket MAX is NULL, the
  // update matches no row and nothing is recorded.
  void AddTicketPurchase(int64_t player_id, int shuffles, int bombers) override {
    Query("UPDATE tickets SET shuffles = shuffles + $2, bombers = bombers + $3 WHERE id = "
          "(SELECT MAX(id) FROM tickets WHERE player_id = $1)",
          PgParams().Add(player_id).Add(shuffles).Add(bombers));
  }

  // True only the first time this player beats this challenger on this level; a repeat runs into
  // the existing row, affects none and gives false.
  bool AddChallengeWin(int64_t player_id, int level, int64_t challenger_id) override {
    return Query("INSERT INTO challenge_wins(player_id, level, challenger_id) VALUES($1, $2, $3) "
                 "ON CONFLICT DO NOTHING",
                 PgParams().Add(player_id).Add(level).Add(challenger_id))
               .Affected() > 0;
  }

  std::optional<LoginFailures> GetLoginFailures(const std::string& key) override {
    ClaimKey(Claim::FailureCount, key);
    auto r = Query("SELECT count, window_start, locked_until, lock_level FROM login_failures WHERE key = $1",
                   PgParams().Add(key));
    if (r.Rows() == 0) return std::nullopt;
    return LoginFailures{static_cast<int>(r.Int(0, 0)), r.Int(0, 1), r.Int(0, 2), static_cast<int>(r.Int(0, 3))};
  }

  void PutLoginFailures(const std::string& key, const LoginFailures& f) override {
    Query("INSERT INTO login_failures(key, count, window_start, locked_until, lock_level) "
          "VALUES($1, $2, $3, $4, $5) ON CONFLICT(key) DO UPDATE SET count = excluded.count, "
          "window_start = excluded.window_start, locked_until = excluded.locked_until, "
          "lock_level = excluded.lock_level",
          PgParams().Add(key).Add(f.count).Add(f.window_start).Add(f.locked_until).Add(f.lock_level));
  }

  void ClearLoginFailures(const std::string& key) override {
    Query("DELETE FROM login_failures WHERE key = $1", PgParams().Add(key));
  }

  void PutResetToken(const std::string& digest, int64_t player_id, int64_t now, int64_t expires_at) override {
    // Drops tokens of all players created more than 86400 seconds before now, so CountResetTokens
    // cannot be relied on to look back further than that.
    Query("DELETE FROM reset_tokens WHERE created_at < $1", PgParams().Add(now - 86400));
    // The player's earlier tokens are made to expire rather than deleted: they stop working, but
    // CountResetTokens still counts them.
    Query("UPDATE reset_tokens SET expires_at = 0 WHERE player_id = $1", PgParams().Add(player_id));
    Query("INSERT INTO reset_tokens(digest, player_id, created_at, expires_at) VALUES($1, $2, $3, $4)",
          PgParams().Add(digest).Add(player_id).Add(now).Add(expires_at));
  }

  int64_t CountResetTokens(int64_t player_id, int64_t since) override {
    ClaimKey(Claim::ResetLinks, std::to_string(player_id));
    return OneInt("SELECT COUNT(*) FROM reset_tokens WHERE player_id = $1 AND created_at >= $2",
                  PgParams().Add(player_id).Add(since));
  }

  // Only looks, leaving the token usable; UseResetToken is the call that spends it. A token is no
  // longer valid at the very second of expires_at.
  std::optional<int64_t> FindResetToken(const std::string& digest, int64_t now) override {
    return MaybeInt("SELECT player_id FROM reset_tokens WHERE digest = $1 AND used_at = 0 AND expires_at > $2",
                    PgParams().Add(digest).Add(now));
  }

  // Checks and marks in one statement, so a token can be spent once: a second call finds used_at
  // set and gets nothing.
  std::optional<int64_t> UseResetToken(const std::string& digest, int64_t now) override {
    return MaybeInt(
        "UPDATE reset_tokens SET used_at = $2 WHERE digest = $1 AND used_at = 0 AND expires_at > $2 "
        "RETURNING player_id",
        PgParams().Add(digest).Add(now));
  }

  std::vector<std::string> DeleteSessionsOf(int64_t player_id) override {
    return Texts("DELETE FROM sessions WHERE player_id = $1 RETURNING digest", PgParams().Add(player_id));
  }

  void UnlinkDevices(int64_t player_id) override {
    Query("DELETE FROM devices WHERE player_id = $1", PgParams().Add(player_id));
  }

  void AddForgetRequest(const std::string& name, int64_t player_id, const std::string& address,
                        int64_t now) override {
    Query("INSERT INTO forget_requests(name, player_id, address, requested_at) VALUES($1, $2, $3, $4)",
          PgParams().Add(name).Add(player_id).Add(address).Add(now));
  }

  int64_t CountForgetRequests(const std::string& address, int64_t since) override {
    ClaimKey(Claim::ForgetAddress, address);
    return OneInt("SELECT COUNT(*) FROM forget_requests WHERE address = $1 AND requested_at >= $2",
                  PgParams().Add(address).Add(since));
  }

  void PutPicture(const std::string& name, const std::string& png, int64_t now) override {
    Query("INSERT INTO pictures(name, png, created_at) VALUES($1, $2, $3)",
          PgParams().Add(name).AddBytes(png).Add(now));
  }

  // Asks for a binary result because the text form of bytes is an escaped string, not the picture
  // itself.
  std::optional<std::string> GetPicture(const std::string& name) override {
    auto r = Query("SELECT png FROM pictures WHERE name = $1", PgParams().Add(name), /*binary_result=*/true);
    if (r.Rows() == 0) return std::nullopt;
    return r.Text(0, 0);
  }

  void DeletePicture(const std::string& name) override {
    Query("DELETE FROM pictures WHERE name = $1", PgParams().Add(name));
  }

  std::optional<RequestReply> FindRequestReply(int64_t player_id, const std::string& request_id) override {
    // Binary results for the reply's bytes: the time comes as text within them.
    auto r = Query("SELECT started_at::text, reply FROM request_replies WHERE player_id = $1 AND request_id = $2",
                   PgParams().Add(player_id).Add(request_id), /*binary_result=*/true);
    if (r.Rows() == 0) return std::nullopt;
    RequestReply row;
    row.started_at = std::strtoll(r.Text(0, 0).c_str(), nullptr, 10);
    if (!r.IsNull(0, 1)) row.reply = r.Text(0, 1);
    return row;
  }

  void PutRequestReply(int64_t player_id, const std::string& request_id, const RequestReply& row) override {
    PgParams params;
    params.Add(player_id).Add(request_id).Add(row.started_at);
    if (row.reply) params.AddBytes(*row.reply);
    else params.AddNull();
    Query("INSERT INTO request_replies(player_id, request_id, started_at, reply) VALUES($1, $2, $3, $4) "
          "ON CONFLICT(player_id, request_id) DO UPDATE SET started_at = excluded.started_at, reply = excluded.reply",
          params);
  }

  void DeleteRequestReply(int64_t player_id, const std::string& request_id) override {
    Query("DELETE FROM request_replies WHERE player_id = $1 AND request_id = $2",
          PgParams().Add(player_id).Add(request_id));
  }

  void DeleteRequestRepliesBefore(int64_t before) override {
    Query("DELETE FROM request_replies WHERE started_at < $1", PgParams().Add(before));
  }
};

struct PgStorage::Pool {
  PgSettings settings;
  std::unique_ptr<RankRowCache> rank_rows;
  std::unique_ptr<PlaceCache> places;
  std::string where;  // what may be logged of the connection string
  std::mutex mutex;
  std::condition_variable available;
  std::vector<std::unique_ptr<Connection>> idle;
  std::atomic<uint64_t> failures{0};
  PgLink link;
  // Writers of this process queue here; a few batches run at once, each one
  // transaction and one commit for its writers.
  std::unique_ptr<WriteBatcher> writers;

  void RunBatch(std::span<WriteBatcher::Job* const> batch);
  void RollBack(Connection& c) {
    if (Lost(c)) return;
    try {
      c.Exec("ROLLBACK");
    } catch (const StorageError&) {
      // Lost meanwhile: the database ends the transaction with the connection.
    }
  }

  // The session's settings travel in the connection's options, so that a connection
  // made again after a loss has them too.
  std::string SessionOptions() const {
    // Every statement is a look-up or a short range: starting parallel workers for one
    // costs milliseconds and saves nothing. A lock or statement waiting past its limit
    // fails its work (503) instead of holding the writers behind it; a transaction left
    // open by a client that stopped (frozen, partitioned) is ended with its locks; the
    // database probes a silent client and drops it when it does not answer.
    return "-c max_parallel_workers_per_gather=0 -c lock_timeout=" + std::to_string(settings.lock_timeout_ms) +
           " -c statement_timeout=" + std::to_string(settings.statement_timeout_ms) +
           " -c idle_in_transaction_session_timeout=" + std::to_string(settings.idle_in_transaction_timeout_ms) +
           " -c tcp_keepalives_idle=" + std::to_string(settings.keepalive_idle_seconds) +
           " -c tcp_keepalives_interval=" + std::to_string(settings.keepalive_interval_seconds) +
           " -c tcp_keepalives_count=" + std::to_string(settings.keepalive_count) +
           " -c tcp_user_timeout=" + std::to_string(settings.tcp_user_timeout_ms);
  }

  std::unique_ptr<Connection> OpenConnection() {
    auto c = std::make_unique<Connection>();
    c->rank_rows = rank_rows.get();
    c->places = places.get();
    c->link = &link;
    c->reply_timeout_ms = ReplyTimeoutMs();
    // Ours first, then the url's own, which override them; this process probes the
    // database the same way, so a dead database host is noticed too.
    const std::string options = SessionOptions();
    const std::string idle = std::to_string(settings.keepalive_idle_seconds);
    const std::string interval = std::to_string(settings.keepalive_interval_seconds);
    const std::string count = std::to_string(settings.keepalive_count);
    const std::string user_timeout = std::to_string(settings.tcp_user_timeout_ms);
    const std::string connect_timeout = std::to_string(settings.connect_timeout_seconds);
    const std::string application = "quellor-server-" + std::to_string(getpid());
    const char* keys[] = {"options", "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
                          "tcp_user_timeout", "connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {options.c_str(), "1", idle.c_str(), interval.c_str(), count.c_str(),
                            user_timeout.c_str(), connect_timeout.c_str(), application.c_str(), settings.url.c_str(),
                            nullptr};
    c->conn = PQconnectdbParams(keys, values, /*expand_dbname=*/1);
    if (!c->conn || PQstatus(c->conn) != CONNECTION_OK) {
      std::string message = c->conn ? PQerrorMessage(c->conn) : "out of memory";
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
      throw StorageError("cannot connect to postgres " + where + ": " + message);
    }
    PQsetNoticeProcessor(c->conn, IgnoreNotice, nullptr);
    return c;
  }

  // A statement's longest wait (a lock's included) is statement_timeout, after which
  // the database answers with the error; beyond that and a margin, nothing is coming.
  int ReplyTimeoutMs() const { return settings.statement_timeout_ms + 2000; }

  // A connection that was lost (or could not be made again while the database was
  // away) is made anew before it is used; its statements are to prepare again. While
  // the database is out of reach only one connection tries at a time: the others stay
  // lost, and their works fail at once.
  void Revive(Connection& c) {
    if (!Lost(c)) return;
    const bool unreachable = link.unreachable;
    if (unreachable && (PgLink::NowMs() < link.next_try_ms || link.reconnecting.exchange(true))) return;
    const int64_t start = PgLink::NowMs();
    PQreset(c.conn);
    c.prepared.clear();
    const int64_t end = PgLink::NowMs();
    if (Lost(c)) {
      link.next_try_ms = end + (end - start);
      link.last_try_took_ms = end - start;
    }
    link.unreachable = Lost(c);
    if (unreachable) link.reconnecting = false;
  }
  static bool Lost(const Connection& c) { return PQstatus(c.conn) != CONNECTION_OK; }

  // Begins a transaction (true, or throws). A connection that looked whole may have
  // been dropped while it sat idle (the database restarted): nothing has run on it
  // yet, so the transaction begins on a new one instead of failing while the database
  // answers. One that was already lost, or whose answer did not come, is not tried
  // again: the database is away, and the work fails now.
  bool Begin(Connection& c, const char* begin) {
    const bool whole = !Lost(c);
    try {
      c.Exec(begin);
      return true;
    } catch (const StorageError&) {
      if (!whole || !Lost(c) || c.timed_out) throw;
    }
    Revive(c);
    c.Exec(begin);
    return true;
  }

  std::unique_ptr<Connection> Acquire() {
    std::unique_ptr<Connection> c;
    {
      std::unique_lock lock(mutex);
      available.wait(lock, [&] { return !idle.empty(); });
      c = std::move(idle.back());
      idle.pop_back();
    }
    Revive(*c);
    return c;
  }

  void Release(std::unique_ptr<Connection> c) {
    {
      std::lock_guard lock(mutex);
      idle.push_back(std::move(c));
    }
    available.notify_one();
  }
};

// Defined here because destroying the pool needs the full type of Pool, which the header does not
// have.
PgStorage::~PgStorage() = default;

int PgStorage::LatestSchemaVersion() { return static_cast<int>(PgMigrations().size()); }

// Names the server for logs and errors from host, port and database alone, leaving out user and
// password. Host db1, port 5433 and database game give "db1:5433/game"; with none of them set the
// result is "localhost/".
std::string PgStorage::Describe(const std::string& url) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (!options) {
    // The parser's message is released unread, because it can quote pieces of the connection
    // string.
    if (error) PQfreemem(error);
    return "(a connection string that does not parse)";
  }
  std::string host = "localhost", port, db;
  for (auto* o = options; o->keyword; ++o) {
    if (!o->val) continue;
    const std::string key = o->keyword;
    if (key == "host" || key == "hostaddr") host = o->val;
    if (key == "port") port = o->val;
    if (key == "dbname") db = o->val;
  }
  PQconninfoFree(options);
  return host + (port.empty() ? "" : ":" + port) + "/" + db;
}

bool PgStorage::Parses(const std::string& url) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  if (error) PQfreemem(error);
  if (options) PQconninfoFree(options);
  return options != nullptr;
}

std::unique_ptr<PgStorage> PgStorage::Open(const PgSettings& settings, std::string* error) {
  if (!Parses(settings.url)) {
    if (error) *error = "the PostgreSQL connection string does not parse";
    return nullptr;
  }
  std::unique_ptr<PgStorage> storage(new PgStorage());
  storage->pool_ = std::make_unique<Pool>();
  Pool& pool = *storage->pool_;
  pool.settings = settings;
  pool.rank_rows = std::make_unique<RankRowCache>(settings.rank_row_cache_ms, settings.clock_ms, size_t{16} << 20);
  pool.places = std::make_unique<PlaceCache>(settings.rank_row_cache_ms, settings.clock_ms, size_t{16} << 20);
  pool.where = Describe(settings.url);
  pool.writers = std::make_unique<WriteBatcher>(WriteBatcher::kMaxBatch, static_cast<size_t>(std::max(1, settings.write_batches)));
  try {
    auto first = pool.OpenConnection();
    if (settings.standby) {
      // The primary migrates; a standby replays that.
      pool.idle.push_back(std::move(first));
      for (int i = 1; i < settings.pool_size; ++i) pool.idle.push_back(pool.OpenConnection());
      quellor::DebugLog("storage: postgres standby " + pool.where);
      return storage;
    }
    // Processes starting at once migrate one after the other.
    first->Exec("BEGIN");
    // A migration may take long on a large database, and a process starting beside
    // another waits for that one's: no limit on either.
    first->reply_timeout_ms = 0;
    try {
      first->Exec("SET LOCAL lock_timeout = 0; SET LOCAL statement_timeout = 0");
      first->Exec(kMigrationLock);
      first->Exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
      auto r = first->Query("SELECT version FROM schema_version");
      int version = 0;
      if (r.Rows() == 0) first->Exec("INSERT INTO schema_version VALUES(0)");
      else version = static_cast<int>(r.Int(0, 0));
      if (version > LatestSchemaVersion())
        throw StorageError("database schema " + std::to_string(version) + " is newer than this server");
      for (int v = version; v < LatestSchemaVersion(); ++v) {
        first->Exec(PgMigrations()[static_cast<size_t>(v)]);
        first->Query("UPDATE schema_version SET version = $1", PgParams().Add(v + 1));
      }
      first->Exec("COMMIT");
    } catch (...) {
      pool.RollBack(*first);
      throw;
    }
    first->reply_timeout_ms = pool.ReplyTimeoutMs();
    pool.idle.push_back(std::move(first));
    // The readers' connections, and one for each batch of writers that may run.
    for (int i = 1; i < settings.pool_size + settings.write_batches; ++i) pool.idle.push_back(pool.OpenConnection());
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return nullptr;
  }
  quellor::DebugLog("storage: postgres " + pool.where);
  return storage;
}

// Gives -1 when the read fails. The cast holds because Run passes its works a Connection.
int PgStorage::SchemaVersion() {
  int version = -1;
  Read([&](StorageTx& tx) {
    version = static_cast<int>(static_cast<Connection&>(tx).OneInt("SELECT version FROM schema_version", {}));
  });
  return version;
}

bool PgStorage::Run(const Work& work, bool write, bool lone) {
  if (write && pool_->settings.standby) return false;
  if (write) {
    bool moved = false;
    const bool ok = pool_->writers->Run(work, [this](auto batch) { pool_->RunBatch(batch); }, &moved);
    if (moved) throw SessionMoved();
    return ok;
  }
  auto c = pool_->Acquire();
  const bool whole = !Pool::Lost(*c);
  bool ok = false;
  bool moved = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    c->lone_statement = lone;
    c->statements = 0;
    c->begun = false;
    c->confirm.reset();
    try {
      if (!lone) c->begun = pool_->Begin(*c, "BEGIN ISOLATION LEVEL REPEATABLE READ");
      work(*c);
      c->ConfirmPending();
      if (c->begun) c->Commit();
      ok = true;
    } catch (const SessionMoved&) {
      moved = true;
      if (c->begun) pool_->RollBack(*c);
    } catch (...) {
      // A lone statement on a connection dropped while it sat idle (the database
      // restarted) failed before anything was read: it runs once more on a new one.
      if (attempt == 0 && lone && whole && !c->timed_out && c->statements <= 1 && Pool::Lost(*c)) {
        pool_->Revive(*c);
        if (!Pool::Lost(*c)) continue;
      }
      LogStorageFailure();
      pool_->failures.fetch_add(1, std::memory_order_relaxed);
      if (c->begun) pool_->RollBack(*c);
    }
    break;
  }
  c->lone_statement = false;
  c->begun = false;
  c->confirm.reset();
  pool_->Release(std::move(c));
  if (moved) throw SessionMoved();
  return ok;
}

void PgStorage::Pool::RunBatch(std::span<WriteBatcher::Job* const> batch) {
  auto c = Acquire();
  bool begun = false;
  bool committed = false;
  c->writing = true;
  c->players_changed = false;
  try {
    // READ COMMITTED: each statement reads the newest committed rows, and a row a work
    // is to change is locked as it is read (FindPlayer), so no update is lost while
    // the writers of other players go on beside it.
    begun = Begin(*c, "BEGIN");
    for (WriteBatcher::Job* job : batch) {
      c->confirm.reset();
      try {
        c->Exec("SAVEPOINT work");
        (*job->work)(*c);
        c->ConfirmPending();
        c->Exec("RELEASE work");
        job->ok = true;
      } catch (const SessionMoved&) {
        job->session_moved = true;
        c->Exec("ROLLBACK TO SAVEPOINT work; RELEASE work");
      } catch (...) {
        LogStorageFailure();
        failures.fetch_add(1, std::memory_order_relaxed);
        // Takes back this work's statements and nothing before them; after an error
        // inside the savepoint this also makes the transaction usable again.
        if (PQstatus(c->conn) != CONNECTION_OK) throw StorageError("postgres: the connection was lost");
        c->Exec("ROLLBACK TO SAVEPOINT work; RELEASE work");
      }
    }
    c->Commit();
    committed = true;
  } catch (...) {
    LogStorageFailure();
    failures.fetch_add(1, std::memory_order_relaxed);
    if (begun) RollBack(*c);
    for (WriteBatcher::Job* job : batch) job->ok = false;
  }
  c->writing = false;
  if (committed && c->players_changed) {
    try {
      c->Exec(kRebalance);
    } catch (...) {
      LogStorageFailure();  // the blocks stay as they are, only longer to walk, until the next
    }
  }
  Release(std::move(c));
}

bool PgStorage::Read(const Work& work) { return Run(work, false, false); }
bool PgStorage::ReadOne(const Work& work) { return Run(work, false, true); }
bool PgStorage::Write(const Work& work) { return Run(work, true, false); }
uint64_t PgStorage::Failures() const { return pool_->failures.load(std::memory_order_relaxed); }

bool PgStorage::Ping() {
  // A health check asks whether the database is back: after a refused try, which costs
  // little, it may try at once rather than wait out the pause (a try that waited out the
  // connect time-out keeps its pause, and one try at a time still holds).
  if (pool_->link.last_try_took_ms < 1000) pool_->link.next_try_ms = 0;
  return Read([](StorageTx& tx) { static_cast<Connection&>(tx).OneInt("SELECT 1", {}); });
}

}  // namespace quellor::server
