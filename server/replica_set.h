#pragma once
// A PostgreSQL primary with streaming standbys: the reads that may be a little behind
// (title data, ranking rows: ReadNearby) are spread over the standbys that keep up and
// the primary (its share a setting), everything else goes to the primary.
//
// A standby's lag is measured on WAL positions, never on replay timestamps: an idle
// primary writes nothing, so the last replayed commit looks old while nothing is
// missing. A probe notes the primary's flushed position with the time it asked; a
// standby that has replayed up to a position the primary had flushed at time t has
// everything committed before t, and lags now - t (nothing, when it has replayed all
// the primary has). A standby lagging more than max_lag, down, or no longer in recovery
// (promoted: it no longer follows the primary) is skipped, and probed again.
//
// A player's own write noted through this process (NoteWrite, after its commit) is seen
// by that player's next reads: they go to a standby only once it has everything the
// primary had after that write. With synchronous_commit off on the primary a commit may
// be acknowledged before it is flushed, and the standby may not have it yet.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/pg_storage.h"
#include "server/storage.h"

namespace quellor::server {

struct ReplicaSettings {
  std::vector<std::string> urls;  // the standbys' connection strings; may carry passwords
  int max_lag_ms = 1000;          // a standby further behind is skipped for the primary
  // The primary's share of those reads while standbys keep up, counted in standbys: 1
  // spreads them evenly over the primary and every standby, 0 leaves them all to the
  // standbys (a primary kept for the writes).
  int primary_read_weight = 1;
  int probe_interval_ms = 100;    // how often the positions are compared
  int retry_ms = 1000;            // a standby that was down is tried again after this
  // Probe on threads of their own; tests call Probe() themselves instead.
  bool probe_threads = true;
  std::function<int64_t()> clock_ms;  // milliseconds of a monotonic clock (tests set their own)
};

class ReplicaSet : public Storage {
 public:
  // The primary's storage, opened already; each standby is opened with `pg` (its url
  // replaced), now or, when it is down, once it answers.
  ReplicaSet(std::unique_ptr<Storage> primary, const PgSettings& pg, ReplicaSettings settings);
  ~ReplicaSet() override;

  bool Read(const Work& work) override { return primary_->Read(work); }
  bool ReadOne(const Work& work) override { return primary_->ReadOne(work); }
  bool Write(const Work& work) override { return primary_->Write(work); }
  bool Ping() override { return primary_->Ping(); }
  uint64_t Failures() const override { return primary_->Failures(); }
  CacheLookups PlayerLookups() const override { return primary_->PlayerLookups(); }
  bool SharedAcrossProcesses() const override { return true; }
  bool ReadNearby(int64_t player_id, const Work& work) override;
  void NoteWrite(int64_t player_id) override;

  // One round: the primary's position, then each standby's (connecting those that are
  // due a try).
  void Probe();

  struct StandbyState {
    std::string where;    // host:port/db, what may be logged of its url
    bool up = false;      // answered the last probe as a standby
    int64_t lag_ms = -1;  // behind the primary by this, as last measured (-1: unknown)
    uint64_t reads = 0;   // reads it answered
  };
  std::vector<StandbyState> Standbys() const;
  uint64_t PrimaryReads() const { return primary_reads_.load(std::memory_order_relaxed); }

  struct Standby;
  struct Writes;

 private:
  int64_t Now() const;
  void ProbePrimary();
  void ProbeStandby(Standby& s);
  Standby* Pick(int64_t player_id);

  std::unique_ptr<Storage> primary_;
  PgSettings pg_;
  ReplicaSettings settings_;
  struct Positions;
  std::unique_ptr<Positions> positions_;
  std::vector<std::unique_ptr<Standby>> standbys_;
  std::unique_ptr<Writes> writes_;
  std::atomic<uint64_t> primary_reads_{0};
  std::atomic<bool> stopping_{false};
  struct Threads;
  std::unique_ptr<Threads> threads_;
};

}  // namespace quellor::server
