// THelper's audio front: volume rules of sound effects.

#include "base/helper.h"

std::optional<float> THelper::Effect_Volume(float global_factor, float volume) {
  const float v = global_factor * volume;
  if (!(v > Min_Sound_Volume)) return std::nullopt;
  return v;
}
