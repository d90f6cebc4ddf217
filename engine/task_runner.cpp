/*
 * Keeps a list of one-shot callbacks and runs those that have come due, in the order they were
 * added. Every public way of scheduling ends in Add, which turns a delay into an absolute due time
 * or frame number. Tasks added while Run is looping go to a second list, so the list being walked
 * never reallocates and a callback that schedules another cannot keep the loop going. Cancelling
 * only marks a task done; Run drops it later.
 */
#include "engine/task_runner.h"

#include <algorithm>

#include "engine/clock.h"

namespace engine {

TaskId TaskRunner::Add(Kind kind, double due, std::function<bool()> ready,
                       std::function<void()> then, const Trackable* owner) {
  Task task;
  task.kind = kind;
  task.due = due;
  task.ready = std::move(ready);
  task.then = std::move(then);
  task.id = ++last_id_;
  if (owner) {
    task.has_owner = true;
    task.owner = owner->Token();
  }
  (running_ ? added_ : tasks_).push_back(std::move(task));
  return last_id_;
}

TaskId TaskRunner::After(float seconds, std::function<void()> then, const Trackable* owner) {
  return Add(Kind::GameTime, clock_.game_time + seconds, nullptr, std::move(then), owner);
}

TaskId TaskRunner::AfterRealTime(float seconds, std::function<void()> then, const Trackable* owner) {
  return Add(Kind::RealTime, clock_.real_time + seconds, nullptr, std::move(then), owner);
}

// At frame 10, a call with 3 is due once frame_count reaches 13; negative counts are treated as 0.
TaskId TaskRunner::AfterFrames(int frames, std::function<void()> then, const Trackable* owner) {
  return Add(Kind::Frames, static_cast<double>(clock_.frame_count + (frames < 0 ? 0 : frames)),
             nullptr, std::move(then), owner);
}

TaskId TaskRunner::When(std::function<bool()> ready, std::function<void()> then, const Trackable* owner) {
  return Add(Kind::Condition, 0, std::move(ready), std::move(then), owner);
}

TaskId TaskRunner::Post(std::function<void()> then, const Trackable* owner) {
  return Add(Kind::Now, 0, nullptr, std::move(then), owner);
}

void TaskRunner::Cancel(TaskId id) {
  for (auto* list : {&tasks_, &added_})
    for (auto& t : *list)
      if (t.id == id) t.done = true;
}

void TaskRunner::CancelOwnedBy(const Trackable& owner) {
  auto token = owner.Token().lock();
  for (auto* list : {&tasks_, &added_})
    for (auto& t : *list)
      if (t.has_owner && t.owner.lock() == token) t.done = true;
}

void TaskRunner::Run() {
  running_ = true;
  for (size_t i = 0; i < tasks_.size(); ++i) {
    Task& t = tasks_[i];
    if (t.done) continue;
    if (t.has_owner && t.owner.expired()) { t.done = true; continue; }
    bool due = false;
    switch (t.kind) {
      // The small tolerance keeps rounding in the float-to-double sums from delaying a task by a
      // whole frame.
      case Kind::GameTime: due = clock_.game_time >= t.due - 1e-5; break;
      case Kind::RealTime: due = clock_.real_time >= t.due - 1e-5; break;
      case Kind::Frames: due = static_cast<double>(clock_.frame_count) >= t.due; break;
      case Kind::Condition: due = !t.ready || t.ready(); break;
      case Kind::Now: due = true; break;
    }
    // Checks done again because ready() may have cancelled its own task.
    if (!due || t.done) continue;
    // Marked before the call, so the task is dropped afterwards whatever the callback does.
    t.done = true;
    auto then = std::move(t.then);
    if (then) then();
  }
  running_ = false;
  std::erase_if(tasks_, [](const Task& t) { return t.done; });
  // A task cancelled while still in added_ moves over marked done, and the next Run skips and
  // erases it.
  for (auto& t : added_) tasks_.push_back(std::move(t));
  added_.clear();
}

}  // namespace engine

namespace engine {

double TaskRunner::SecondsToNextDue() const {
  double next = 1e9;
  for (const auto* list : {&tasks_, &added_}) {
    for (const Task& t : *list) {
      if (t.done || (t.has_owner && t.owner.expired())) continue;
      switch (t.kind) {
        case Kind::GameTime:
          // Game time runs at time_scale; stopped, it is never due by waiting.
          if (clock_.time_scale > 0) next = std::min(next, (t.due - clock_.game_time) / clock_.time_scale);
          break;
        case Kind::RealTime: next = std::min(next, t.due - clock_.real_time); break;
        default: return 0;
      }
    }
  }
  return std::max(0.0, next);
}

}  // namespace engine
