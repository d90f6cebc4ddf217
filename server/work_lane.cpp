/*
 * Runs posted jobs in order of arrival on a fixed set of threads. Post queues a job under the
 * mutex and wakes one thread; Work takes the front job and, outside the lock, runs it or refuses
 * it if it queued longer than max_wait_. Stop sets stopping_ so that Post takes nothing more,
 * refuses the queued jobs on its own thread and joins the workers.
 */
#include "server/work_lane.h"

#include "common/debug_log.h"

namespace quellor::server {

WorkLane::WorkLane(std::string name, int threads, int queue_limit, std::chrono::milliseconds max_wait)
    : name_(std::move(name)), queue_limit_(queue_limit), max_wait_(max_wait) {
  for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { Work(); });
}

WorkLane::~WorkLane() { Stop(); }

bool WorkLane::Post(std::function<void()> run, std::function<void()> refuse) {
  {
    std::lock_guard lock(mutex_);
    // On false neither callback has been called, so the caller must answer for itself.
    if (stopping_ || static_cast<int>(queue_.size()) >= queue_limit_) {
      refused_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    queue_.push_back({std::move(run), std::move(refuse), std::chrono::steady_clock::now()});
  }
  wake_.notify_one();
  return true;
}

void WorkLane::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    if (std::chrono::steady_clock::now() - job.queued_at > max_wait_) {
      quellor::DebugLog("server: " + name_ + " job waited too long, refused");
      refused_.fetch_add(1, std::memory_order_relaxed);
      job.refuse();
    } else {
      running_.fetch_add(1, std::memory_order_relaxed);
      job.run();
      running_.fetch_sub(1, std::memory_order_relaxed);
    }
  }
}

void WorkLane::Stop() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    // Swapped out under the lock but refused after its release, so a refuse callback may call Post
    // or Queued without a deadlock.
    dropped.swap(queue_);
  }
  wake_.notify_all();
  if (!dropped.empty())
    quellor::DebugLog("server: stopping, " + std::to_string(dropped.size()) + " queued " + name_ + " jobs refused");
  refused_.fetch_add(dropped.size(), std::memory_order_relaxed);
  for (auto& job : dropped) job.refuse();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

int WorkLane::Queued() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(queue_.size());
}

}  // namespace quellor::server
