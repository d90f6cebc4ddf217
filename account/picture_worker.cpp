#include "account/picture_worker.h"

struct TPicture_Worker::TExit_Guard {
  ~TExit_Guard() { Instance().Close(); }
};

// Never destroyed: the thread stays parked until the process ends, so that what the
// decoders keep per thread stays theirs; the guard only waits out a running job.
TPicture_Worker& TPicture_Worker::Instance() {
  static TPicture_Worker* worker = new TPicture_Worker();
  static TExit_Guard guard;
  return *worker;
}

#ifdef __EMSCRIPTEN__
// The page runs without threads (they would need cross-origin isolation): the jobs run
// at once on the main thread, their results still handed over in the async phase.
TPicture_Worker::TPicture_Worker() = default;
#else
TPicture_Worker::TPicture_Worker() : thread_([this] { Loop(); }) { thread_.detach(); }
#endif

void TPicture_Worker::Close() {
  std::unique_lock lock(mutex_);
  closed_ = true;
  jobs_.clear();
  idle_.wait(lock, [this] { return !running_job_; });
}

void TPicture_Worker::Queue(std::function<void()> job) {
#ifdef __EMSCRIPTEN__
  if (!closed_) job();
  return;
#endif
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void TPicture_Worker::Drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && !running_job_; });
}

void TPicture_Worker::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return !jobs_.empty(); });
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    running_job_ = true;
    lock.unlock();
    job();
    lock.lock();
    running_job_ = false;
    idle_.notify_all();
  }
}
