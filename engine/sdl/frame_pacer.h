#pragma once
// Paces frames to a target rate by sleeping out the rest of each frame (never by
// spinning), and measures the real time between frames.

#include <SDL.h>

#include <algorithm>
#include <cstdint>

namespace engine::sdl {

class FramePacer {
 public:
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
    double frame = 1.0 / target_rate;
    double spent = static_cast<double>(SDL_GetPerformanceCounter() - last_) /
                   static_cast<double>(SDL_GetPerformanceFrequency());
    double left_ms = (frame - spent) * 1000;
    if (left_ms >= 1) SDL_Delay(static_cast<Uint32>(std::min(left_ms, 1000.0)));
  }

 private:
  uint64_t last_;
};

}  // namespace engine::sdl
