#include "server/replica_set.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "common/debug_log.h"

namespace quellor::server {
namespace {

constexpr int64_t kUnknown = INT64_MIN;

void IgnoreNotice(void*, const char*) {}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A connection of its own for the probes, so that a probe never waits behind a read.
class ProbeLink {
 public:
  ~ProbeLink() { Close(); }

  bool Connected() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }
  void Close() {
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
  }

  bool Connect(const std::string& url, const PgSettings& pg, std::string* error) {
    Close();
    if (!PgStorage::Parses(url)) {
      *error = "its connection string does not parse";
      return false;
    }
    // A probe that does not answer within the lag it is there to measure tells nothing.
    const std::string options = "-c statement_timeout=2000 -c default_transaction_read_only=on";
    const std::string connect_timeout = std::to_string(std::max(1, std::min(pg.connect_timeout_seconds, 2)));
    const std::string idle = std::to_string(pg.keepalive_idle_seconds);
    const std::string interval = std::to_string(pg.keepalive_interval_seconds);
    const std::string count = std::to_string(pg.keepalive_count);
    const std::string user_timeout = std::to_string(std::min(pg.tcp_user_timeout_ms, 5000));
    const std::string application = "quellor-server-" + std::to_string(getpid()) + "-probe";
    const char* keys[] = {"options", "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
                          "tcp_user_timeout", "connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {options.c_str(), "1", idle.c_str(), interval.c_str(), count.c_str(),
                            user_timeout.c_str(), connect_timeout.c_str(), application.c_str(), url.c_str(),
                            nullptr};
    conn_ = PQconnectdbParams(keys, values, /*expand_dbname=*/1);
    if (Connected()) {
      PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
      return true;
    }
    *error = conn_ ? Trimmed(PQerrorMessage(conn_)) : "out of memory";
    Close();
    return false;
  }

  // The first row's values (nullopt for a NULL); nothing when the query failed.
  std::optional<std::vector<std::optional<std::string>>> Row(const char* sql, std::string* error) {
    PGresult* r = PQexec(conn_, sql);
    std::optional<std::vector<std::optional<std::string>>> out;
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) {
      out.emplace();
      for (int i = 0; i < PQnfields(r); ++i)
        out->push_back(PQgetisnull(r, 0, i) ? std::nullopt : std::optional<std::string>(PQgetvalue(r, 0, i)));
    } else {
      *error = Trimmed(PQerrorMessage(conn_));
    }
    PQclear(r);
    return out;
  }

 private:
  PGconn* conn_ = nullptr;
};

std::optional<int64_t> Whole(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  try {
    size_t used = 0;
    const long long n = std::stoll(*text, &used);
    if (used != text->size()) return std::nullopt;
    return n;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

// The primary's flushed positions, each with the time it was asked for.
struct ReplicaSet::Positions {
  std::mutex mutex;
  std::deque<std::pair<int64_t, int64_t>> seen;  // (asked at, position), oldest first

  void Add(int64_t asked_at, int64_t position, int64_t keep_after) {
    std::lock_guard lock(mutex);
    seen.emplace_back(asked_at, position);
    while (seen.size() > 1 && seen.front().first < keep_after) seen.pop_front();
  }

  // The latest time at which the primary had flushed no more than `replayed`: a standby
  // that replayed that far has everything committed before it.
  int64_t CaughtUpAt(int64_t replayed) {
    std::lock_guard lock(mutex);
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
      if (it->second <= replayed) return it->first;
    return kUnknown;
  }
};

struct ReplicaSet::Standby {
  std::string url;
  std::string where;
  ProbeLink link;  // the probing thread's alone
  std::unique_ptr<PgStorage> storage;
  std::atomic<PgStorage*> reader{nullptr};  // storage, once it is open
  std::atomic<bool> up{false};
  std::atomic<int64_t> caught_up{kUnknown};
  std::atomic<int64_t> lag_ms{-1};
  std::atomic<int64_t> retry_at{0};
  std::atomic<uint64_t> reads{0};
  bool said_down = false;  // the probing thread's: a change of state is logged once
  bool said_up = false;
};

// When each player's last write through this process committed.
struct ReplicaSet::Writes {
  struct Shard {
    std::mutex mutex;
    std::unordered_map<int64_t, int64_t> at;
    std::atomic<size_t> count{0};  // at's size, read without the lock: most reads find none
  };
  std::array<Shard, 16> shards;

  Shard& Of(int64_t player_id) { return shards[static_cast<uint64_t>(player_id) % shards.size()]; }
  void Note(int64_t player_id, int64_t now) {
    Shard& s = Of(player_id);
    std::lock_guard lock(s.mutex);
    s.at[player_id] = now;
    s.count.store(s.at.size());
  }
  int64_t Last(int64_t player_id) {
    Shard& s = Of(player_id);
    if (s.count.load() == 0) return kUnknown;
    std::lock_guard lock(s.mutex);
    const auto it = s.at.find(player_id);
    return it == s.at.end() ? kUnknown : it->second;
  }
  // A write from before this no longer matters: a standby missing it lags too much anyway.
  void Forget(int64_t before) {
    for (Shard& s : shards) {
      std::lock_guard lock(s.mutex);
      std::erase_if(s.at, [&](const auto& e) { return e.second < before; });
      s.count.store(s.at.size());
    }
  }
};

struct ReplicaSet::Threads {
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<std::thread> running;
  ProbeLink primary_link;  // the primary's probing thread's alone
};

ReplicaSet::ReplicaSet(std::unique_ptr<Storage> primary, const PgSettings& pg, ReplicaSettings settings)
    : primary_(std::move(primary)),
      pg_(pg),
      settings_(std::move(settings)),
      positions_(std::make_unique<Positions>()),
      writes_(std::make_unique<Writes>()),
      threads_(std::make_unique<Threads>()) {
  if (!settings_.clock_ms)
    settings_.clock_ms = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  for (const auto& url : settings_.urls) {
    auto s = std::make_unique<Standby>();
    s->url = url;
    s->where = PgStorage::Describe(url);
    standbys_.push_back(std::move(s));
  }
  if (!settings_.probe_threads) return;
  auto every = [this](auto probe) {
    return [this, probe] {
      std::unique_lock lock(threads_->mutex);
      while (!stopping_) {
        lock.unlock();
        probe();
        lock.lock();
        threads_->wake.wait_for(lock, std::chrono::milliseconds(settings_.probe_interval_ms),
                                [this] { return stopping_.load(); });
      }
    };
  };
  // One thread each, so that a standby that takes long to answer holds up no other's probe.
  threads_->running.emplace_back(every([this] { ProbePrimary(); }));
  for (auto& s : standbys_) threads_->running.emplace_back(every([this, s = s.get()] { ProbeStandby(*s); }));
}

ReplicaSet::~ReplicaSet() {
  {
    std::lock_guard lock(threads_->mutex);
    stopping_ = true;
  }
  threads_->wake.notify_all();
  for (auto& t : threads_->running) t.join();
}

int64_t ReplicaSet::Now() const { return settings_.clock_ms(); }

void ReplicaSet::Probe() {
  ProbePrimary();
  for (auto& s : standbys_) ProbeStandby(*s);
}

void ReplicaSet::ProbePrimary() {
  ProbeLink& link = threads_->primary_link;
  std::string error;
  if (!link.Connected() && !link.Connect(pg_.url, pg_, &error)) return;
  // The time is taken before asking: whatever committed before it is at or below the
  // position the answer gives.
  const int64_t asked_at = Now();
  const auto row = link.Row("SELECT pg_wal_lsn_diff(pg_current_wal_flush_lsn(), '0/0')::bigint", &error);
  const auto position = row ? Whole((*row)[0]) : std::nullopt;
  if (!position) {
    link.Close();
    return;
  }
  positions_->Add(asked_at, *position, asked_at - settings_.max_lag_ms - settings_.retry_ms);
  writes_->Forget(asked_at - settings_.max_lag_ms);
}

void ReplicaSet::ProbeStandby(Standby& s) {
  const int64_t now = Now();
  std::string error;
  auto down = [&](const std::string& why) {
    s.up = false;
    s.caught_up = kUnknown;
    s.lag_ms = -1;
    s.link.Close();
    s.retry_at = now + settings_.retry_ms;
    if (!s.said_down) quellor::DebugLog("storage: standby " + s.where + " skipped: " + why);
    s.said_down = true;
    s.said_up = false;
  };
  if (!s.link.Connected()) {
    if (now < s.retry_at) return;
    if (!s.link.Connect(s.url, pg_, &error)) return down(error);
  }
  const auto row =
      s.link.Row("SELECT pg_is_in_recovery(), pg_wal_lsn_diff(pg_last_wal_replay_lsn(), '0/0')::bigint", &error);
  if (!row) return down(error);
  const auto replayed = Whole((*row)[1]);
  if ((*row)[0] != "t" || !replayed) return down("not a standby in recovery");
  if (!s.reader) {
    PgSettings pg = pg_;
    pg.url = s.url;
    pg.standby = true;
    s.storage = PgStorage::Open(pg, &error);
    if (!s.storage) return down(error);
    s.reader = s.storage.get();
  }
  const int64_t caught_up = positions_->CaughtUpAt(*replayed);
  s.caught_up = caught_up;
  s.lag_ms = caught_up == kUnknown ? -1 : std::max<int64_t>(0, Now() - caught_up);
  s.up = true;
  if (!s.said_up) quellor::DebugLog("storage: standby " + s.where + " follows the primary");
  s.said_up = true;
  s.said_down = false;
}

ReplicaSet::Standby* ReplicaSet::Pick(int64_t player_id) {
  if (standbys_.empty()) return nullptr;
  const int64_t now = Now();
  const int64_t wrote = writes_->Last(player_id);
  const size_t n = standbys_.size();
  const size_t slots = n + static_cast<size_t>(std::max(0, settings_.primary_read_weight));
  // Each thread takes its turns by itself: no counter shared by every read.
  thread_local uint64_t turn = 0;
  const size_t start = slots == 1 ? 0 : static_cast<size_t>(turn++ % slots);
  if (start >= n) return nullptr;  // the primary's turn
  for (size_t i = 0; i < n; ++i) {
    Standby& s = *standbys_[(start + i) % n];
    if (!s.up || !s.reader) continue;
    const int64_t caught_up = s.caught_up;
    if (caught_up == kUnknown || now - caught_up > settings_.max_lag_ms) continue;
    // Strictly after: a position asked for in the same millisecond as the write's note
    // may have been flushed before that commit.
    if (wrote != kUnknown && caught_up <= wrote) continue;
    return &s;
  }
  return nullptr;
}

bool ReplicaSet::ReadNearby(int64_t player_id, const Work& work) {
  if (Standby* s = Pick(player_id)) {
    try {
      if (s->reader.load()->ReadOne(work)) {
        s->reads.fetch_add(1, std::memory_order_relaxed);
        return true;
      }
      // Lost, or a statement cancelled by the replay: the next probe says whether it
      // is back; meanwhile the primary answers.
      s->up = false;
    } catch (const SessionMoved&) {
      // The standby has not replayed the player's sessions as this process kept them
      // (a login through another process): the primary says whether the session holds.
    }
  }
  primary_reads_.fetch_add(1, std::memory_order_relaxed);
  return primary_->ReadOne(work);
}

void ReplicaSet::NoteWrite(int64_t player_id) {
  if (!standbys_.empty()) writes_->Note(player_id, Now());
}

std::vector<ReplicaSet::StandbyState> ReplicaSet::Standbys() const {
  std::vector<StandbyState> out;
  for (const auto& s : standbys_) out.push_back({s->where, s->up.load(), s->lag_ms.load(), s->reads.load()});
  return out;
}

}  // namespace quellor::server
