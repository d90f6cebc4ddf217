// MusicPlayer: fades on the engine's running time.

#include "base/music_player.h"

namespace quellor {

float CubicInOut(float t, float b, float c, float d) {
  if (!(d > 0.0f)) return b + c;
  const float u = t / (d / 2.0f);
  if (u < 1.0f) return c / 2.0f * u * u * u + b;
  const float w = u - 2.0f;
  return c / 2.0f * (w * w * w + 2.0f) + b;
}

}  // namespace quellor
