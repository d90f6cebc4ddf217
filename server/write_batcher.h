#pragma once
// The writers of one process, queued. The writer that finds no batch running takes
// what is queued and runs it as one batch: one transaction, one commit (one fsync or
// WAL flush) for all of it, while the writers that arrive meanwhile queue for the next.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "server/storage.h"

namespace quellor::server {

class WriteBatcher {
 public:
  struct Job {
    const Storage::Work* work = nullptr;
    bool ok = false;  // set by the batch: the work succeeded and was committed
    bool session_moved = false;  // set by the batch: the work's session was not confirmed
    bool taken = false;  // in a batch that runs
    bool done = false;
  };
  // Runs the works in one transaction and sets each job's ok.
  using RunBatchFn = std::function<void(std::span<Job* const> batch)>;

  // A batch holds its locks (SQLite's write lock, PostgreSQL's rows of its players)
  // until its commit, so it is capped: one long queue does not keep other writers
  // waiting for all of it.
  static constexpr size_t kMaxBatch = 64;

  // max_running: batches that may run at once (each on its own transaction); 1 where
  // the database has one writer at a time anyway.
  explicit WriteBatcher(size_t max_batch = kMaxBatch, size_t max_running = 1)
      : max_batch_(max_batch), max_running_(max_running) {}

  // Queues the work and returns once a batch has run it: whether it was committed;
  // *session_moved when the batch found the work's session moved (StorageTx::ConfirmSession).
  bool Run(const Storage::Work& work, const RunBatchFn& run_batch, bool* session_moved = nullptr);
  // Writers waiting for a batch to take them.
  size_t Queued() const;

 private:
  const size_t max_batch_;
  const size_t max_running_;
  mutable std::mutex mutex_;
  std::condition_variable batch_done_;
  std::vector<Job*> queue_;  // oldest first
  size_t running_ = 0;  // batches running
};

// Logs the exception being handled, which failed a work or a transaction; called in
// a catch block.
void LogStorageFailure();

}  // namespace quellor::server
