#pragma once
// Frame time and the other clocks. The frame loop advances it once per frame; tests
// drive it with a fixed frame time.

#include <cstdint>

namespace engine {

struct Clock {
  float frame_time = 0;           // seconds of this frame, scaled by time_scale
  float unscaled_frame_time = 0;  // seconds of this frame, real
  double game_time = 0;           // sum of frame_time
  double real_time = 0;           // real seconds since start
  int64_t frame_count = 0;        // frames begun since start
  float time_scale = 1;
  float max_frame_time = 1.0f / 3;  // a longer stall counts as this much game time
  int target_frame_rate = 60;       // the backend paces frames to this
  bool vsync = false;

  void Advance(float real_seconds);
};

inline void Clock::Advance(float real_seconds) {
  if (real_seconds < 0) real_seconds = 0;
  unscaled_frame_time = real_seconds;
  real_time += real_seconds;
  float clamped = real_seconds > max_frame_time ? max_frame_time : real_seconds;
  frame_time = clamped * time_scale;
  game_time += frame_time;
  ++frame_count;
}

}  // namespace engine
