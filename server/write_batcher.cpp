#include "server/write_batcher.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <string>

#include "common/debug_log.h"

namespace quellor::server {

bool WriteBatcher::Run(const Storage::Work& work, const RunBatchFn& run_batch, bool* session_moved) {
  Job job;
  job.work = &work;
  std::unique_lock lock(mutex_);
  queue_.push_back(&job);
  while (!job.done) {
    if (job.taken || running_ >= max_running_) {
      batch_done_.wait(lock);
      continue;
    }
    // Oldest first; this writer's own job may be left for a later batch it runs too.
    const auto end = queue_.begin() + static_cast<std::ptrdiff_t>(std::min(queue_.size(), max_batch_));
    std::vector<Job*> batch(queue_.begin(), end);
    for (auto it = queue_.begin(); it != end; ++it) (*it)->taken = true;
    queue_.erase(queue_.begin(), end);
    ++running_;
    lock.unlock();
    try {
      run_batch(batch);
    } catch (...) {
      // A batch that could not run fails its jobs instead of leaving the queue stuck.
      for (Job* j : batch) j->ok = false;
    }
    lock.lock();
    for (Job* j : batch) j->done = true;
    --running_;
    batch_done_.notify_all();
  }
  if (session_moved) *session_moved = job.session_moved;
  return job.ok;
}

size_t WriteBatcher::Queued() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void LogStorageFailure() {
  try {
    throw;
  } catch (const std::exception& e) {
    quellor::DebugLog(std::string("storage: transaction failed: ") + e.what());
  } catch (...) {
    quellor::DebugLog("storage: transaction failed: unknown error");
  }
}

}  // namespace quellor::server
