#pragma once
// Paces frames by sleeping (never by spinning), measures the real time between frames,
// and lets the loop rest while nothing moves:
// - after a frame that took up a web reply, gave a component its first frame or asked
//   for a scene, the next few frames follow at once (a chain of requests and states
//   does not wait a frame period per link);
// - while something is drawn or a tween runs, frames come at the target rate;
// - when frames have drawn nothing for a while (or drawing is suspended), the loop
//   sleeps until the next timed task is due, an input event comes, or kIdleTick passes.
// While web requests are in flight the sleep ends as soon as one of them has news.

#include <SDL.h>

#include <algorithm>
#include <cstdint>

#include "engine/engine.h"

namespace engine::sdl {

class FramePacer {
 public:
  // The longest rest: behaviours that count frame time down themselves are late by at
  // most this much.
  static constexpr double kIdleTick = 0.1;
  // Frames that draw nothing before the loop rests longer than a frame period.
  static constexpr int kQuietFrames = 3;
  // Frames run at once after a busy one.
  static constexpr int kBurstFrames = 4;

  FramePacer() : last_(SDL_GetPerformanceCounter()) {}

  // Seconds since the previous call (or construction).
  float Tick() {
    uint64_t now = SDL_GetPerformanceCounter();
    float dt = static_cast<float>(now - last_) / static_cast<float>(SDL_GetPerformanceFrequency());
    last_ = now;
    return dt;
  }

  // Sleeps until 1 / target_rate seconds have passed since the last Tick.
  void Wait(int target_rate) const {
    if (target_rate <= 0) return;
    Sleep(1.0 / target_rate - Spent(), nullptr, false);
  }

  // Sleeps as long as the last frame of game allows (see above). With events_wake an
  // input event ends the rest (a display that can wait for events).
  void Rest(Engine& game, bool events_wake) {
    if (game.FrameWasBusy()) burst_ = kBurstFrames;
    const bool quiet = !game.FrameDrawn() && game.Tweens().ActiveCount() == 0;
    quiet_frames_ = quiet ? quiet_frames_ + 1 : 0;
    // Replies arriving one after another (a list fetching its rows) still leave a
    // frame period now and then.
    if (burst_ > 0 && in_a_row_ < 2 * kBurstFrames) {
      --burst_;
      ++in_a_row_;
      return;
    }
    in_a_row_ = 0;
    const int rate = game.Time().target_frame_rate;
    double wait = rate > 0 ? 1.0 / rate - Spent() : 0;
    if (quiet_frames_ >= kQuietFrames || game.DrawingSuspended())
      wait = std::max(wait, std::min(game.Tasks().SecondsToNextDue(), kIdleTick) - Spent());
    Sleep(wait, &game, events_wake);
  }

 private:
  double Spent() const {
    return static_cast<double>(SDL_GetPerformanceCounter() - last_) /
           static_cast<double>(SDL_GetPerformanceFrequency());
  }

  static void Sleep(double seconds, Engine* game, bool events_wake) {
    const int ms = static_cast<int>(std::min(seconds, 1.0) * 1000);
    if (ms < 1) return;
    if (game && game->Web().InFlight() > 0) {
      game->Web().Wait(ms);
    } else if (events_wake) {
      SDL_WaitEventTimeout(nullptr, ms);
    } else {
      SDL_Delay(static_cast<Uint32>(ms));
    }
  }

  uint64_t last_;
  int quiet_frames_ = 0, burst_ = 0, in_a_row_ = 0;
};

}  // namespace engine::sdl
