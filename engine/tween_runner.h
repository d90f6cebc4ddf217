#pragma once
// Tweens: changes of position, scale, alpha, colour or any value over time with an
// easing curve, and delayed calls. Tweens advance once per frame after the frame
// ticks; their callbacks run there, on the main thread. A tween bound to an object
// stops silently when the object is destroyed; Kill(object) cancels them all. The
// start value is read when the tween starts (after its delay).
//
//   engine::Tweens().Scale(button, {1, 1, 1}, 1.0f).SetEase(engine::Ease::OutElastic);
//   engine::Tweens().Fade(window, 1, 0.5f).SetDelay(0.25f).OnComplete([this] { ... });
//   engine::Tweens().Value(0, 1, 0.5f, [this](float v) { ... });
//   engine::Tweens().DelayedCall(1.5f, [this] { ... }, &Object());

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/easing.h"
#include "engine/geometry.h"
#include "engine/ref.h"

namespace engine {

class GameObject;
class TweenRunner;

// A handle to a tween; setters apply while it has not finished.
class Tween {
 public:
  Tween() = default;
  Tween& SetEase(Ease ease);
  Tween& SetDelay(float seconds);
  // Runs on real time, not scaled by the time scale.
  Tween& SetRealTime(bool real = true);
  Tween& OnStart(std::function<void()> callback);
  Tween& OnComplete(std::function<void()> callback);
  // Stops it; with complete, it first jumps to the end (and runs OnComplete).
  void Kill(bool complete = false);
  bool Active() const;
  uint64_t Id() const { return id_; }

 private:
  friend class TweenRunner;
  Tween(TweenRunner* runner, uint64_t id) : runner_(runner), id_(id) {}
  TweenRunner* runner_ = nullptr;
  uint64_t id_ = 0;
};

class TweenRunner {
 public:
  // Anchored position.
  Tween Move(GameObject& target, Vec2 to, float duration);
  Tween MoveWorld(GameObject& target, Vec3 to, float duration);
  Tween Scale(GameObject& target, Vec3 to, float duration);
  // The object's GroupAlpha if it has one, else its Image, Text or SpriteView alpha.
  Tween Fade(GameObject& target, float to_alpha, float duration);
  // The colour of its Image, Text or SpriteView (every one it has).
  Tween Colorize(GameObject& target, Color to, float duration);
  Tween Value(float from, float to, float duration, std::function<void(float)> update,
              GameObject* target = nullptr);
  Tween DelayedCall(float delay, std::function<void()> call, GameObject* target = nullptr);
  // Any tween bound to target; update gets the eased progress 0..1 (the value may pass
  // 1 for elastic and back curves). start runs when it starts, after its delay.
  Tween Custom(GameObject* target, float duration, std::function<void()> start,
               std::function<void(float eased)> update);

  // Cancels every tween bound to target; returns how many. With complete, each first
  // jumps to its end.
  int Kill(GameObject& target, bool complete = false);
  void KillAll();
  size_t ActiveCount() const;

  // Called by the frame loop.
  void Advance(float frame_time, float real_frame_time);

 private:
  friend class Tween;
  struct Entry {
    uint64_t id = 0;
    bool has_target = false;
    Ref<GameObject> target;
    float delay = 0, duration = 0, elapsed = 0;
    Ease ease = Ease::Linear;
    bool real_time = false, started = false, done = false;
    std::function<void()> start, on_start, on_complete;
    std::function<void(float)> update;
  };
  Entry* FindEntry(uint64_t id);
  void Finish(Entry& e, bool run_complete);

  std::vector<Entry> entries_;
  std::vector<Entry> added_;  // added while advancing
  bool advancing_ = false;
  uint64_t last_id_ = 0;
};

}  // namespace engine
