#pragma once
// A lane of threads for work that must not run on the HTTP threads: key hashing and
// pictures (slow), database writes (they wait for the disk). Bounded: beyond the
// queue limit a job is refused at once; one that waited longer than the wait limit is
// refused instead of run (its client has given up); at stop the queued ones are
// refused and the running ones finish.

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quellor::server {

class WorkLane {
 public:
  WorkLane(std::string name, int threads, int queue_limit, std::chrono::milliseconds max_wait);
  ~WorkLane();
  WorkLane(const WorkLane&) = delete;
  WorkLane& operator=(const WorkLane&) = delete;

  // Queues run; false (and nothing queued) when the lane is full or stopping. refuse
  // runs instead of run when the job is dropped later.
  bool Post(std::function<void()> run, std::function<void()> refuse);
  // Refuses what is queued, lets the running jobs finish, ends the threads. Safe twice.
  void Stop();
  int Queued() const;
  // Jobs being run by the lane's threads now.
  int Running() const { return running_.load(std::memory_order_relaxed); }
  // Jobs refused so far: full, stopping, or waited too long.
  uint64_t Refused() const { return refused_.load(std::memory_order_relaxed); }

 private:
  struct Job {
    std::function<void()> run;
    std::function<void()> refuse;
    std::chrono::steady_clock::time_point queued_at;
  };
  void Work();

  std::string name_;
  int queue_limit_;
  std::chrono::milliseconds max_wait_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::atomic<uint64_t> refused_{0};
  std::atomic<int> running_{0};
  std::vector<std::thread> threads_;
};

}  // namespace quellor::server
