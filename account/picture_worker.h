#pragma once
// One background thread for the picture work that would cost a frame: decoding,
// scaling, encoding and the cache's file reads and writes. A job runs there; its
// result is handed back on the main thread, in the frame loop's async phase, to a
// continuation owned by the component that asked (dropped when it is gone).
//
//   TPicture_Worker::Run<std::optional<engine::Picture>>(
//       [bytes] { return Decode(bytes); },
//       [this](std::optional<engine::Picture> p) { Show(p); }, this);

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/engine.h"
#include "engine/ref.h"

class TPicture_Worker {
 public:
  static TPicture_Worker& Instance();

  // Queues work; `then` gets its result on the main thread of the current engine.
  template <class R>
  static void Run(std::function<R()> work, std::function<void(R)> then, const engine::Trackable* owner) {
    struct TSlot {
      std::atomic<bool> done{false};
      std::optional<R> result;
    };
    auto slot = std::make_shared<TSlot>();
    Instance().Queue([slot, work = std::move(work)] {
      slot->result.emplace(work());
      slot->done.store(true, std::memory_order_release);
    });
    engine::Tasks().When([slot] { return slot->done.load(std::memory_order_acquire); },
                         [slot, then = std::move(then)] { then(std::move(*slot->result)); }, owner);
  }

  // Blocks until every queued job has run (tests and benchmarks).
  void Drain();

 private:
  TPicture_Worker();
  void Queue(std::function<void()> job);
  void Loop();
  // At exit: no new jobs, and the one running has ended before the libraries close.
  void Close();
  struct TExit_Guard;

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::function<void()>> jobs_;
  bool running_job_ = false;
  bool closed_ = false;
  std::thread thread_;
};
