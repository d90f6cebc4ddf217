#pragma once
// Asynchronous tasks as continuations. A long operation (a web request, a wait) takes
// the callback to run when it is done; the frame loop runs every due callback on the
// main thread in its async phase, after the frame ticks. Passing an owner (a component
// or object) drops the callback if the owner is destroyed before it is due.
//
//   engine::Tasks().AfterFrames(3, [this] { StartFade(); }, this);
//   engine::Tasks().After(0.5f, [this] { ... }, this);
//   web.Get(url, [this](const engine::WebResponse& r) { ... }, this);   (web_client.h)

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/ref.h"

namespace engine {

struct Clock;

using TaskId = uint64_t;

class TaskRunner {
 public:
  explicit TaskRunner(const Clock& clock) : clock_(clock) {}

  // After seconds of game time (scaled by the time scale).
  TaskId After(float seconds, std::function<void()> then, const Trackable* owner = nullptr);
  // After seconds of real time.
  TaskId AfterRealTime(float seconds, std::function<void()> then, const Trackable* owner = nullptr);
  // At the end of the frames-th frame from now (1: the next frame).
  TaskId AfterFrames(int frames, std::function<void()> then, const Trackable* owner = nullptr);
  // In the first frame in which ready() is true (checked once per frame).
  TaskId When(std::function<bool()> ready, std::function<void()> then, const Trackable* owner = nullptr);
  // In this frame's async phase (or the next frame's, when posted from within it).
  // Services use it to hand completions to the main thread.
  TaskId Post(std::function<void()> then, const Trackable* owner = nullptr);

  void Cancel(TaskId id);
  void CancelOwnedBy(const Trackable& owner);
  size_t Pending() const { return tasks_.size() + added_.size(); }

  // Called by the frame loop once per frame.
  void Run();
  // Real seconds until the first timed task is due (0 when a task waits for frames, a
  // condition or the next async phase; a large number when none waits), so that a loop
  // with nothing to draw may sleep until then.
  double SecondsToNextDue() const;

 private:
  enum class Kind { GameTime, RealTime, Frames, Condition, Now };
  struct Task {
    TaskId id = 0;
    Kind kind = Kind::Now;
    double due = 0;  // seconds or frame number
    std::function<bool()> ready;
    std::function<void()> then;
    bool has_owner = false;
    std::weak_ptr<void> owner;
    bool done = false;
  };
  TaskId Add(Kind kind, double due, std::function<bool()> ready, std::function<void()> then,
             const Trackable* owner);

  std::vector<Task> tasks_, added_;
  bool running_ = false;
  TaskId last_id_ = 0;
  const Clock& clock_;
};

}  // namespace engine
