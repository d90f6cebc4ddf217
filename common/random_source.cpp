/*
 * Draws numbers from one 64-bit Mersenne Twister engine, seeded by the caller or from the
 * operating system.
 */
#include "random_source.h"

namespace {
uint64_t OsSeed() {
  std::random_device device;
  // Each draw gives 32 bits, so two fill the seed.
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}
}  // namespace

RandomSource::RandomSource() : engine_(OsSeed()) {}
RandomSource::RandomSource(uint64_t seed) : engine_(seed) {}

int RandomSource::NextBelow(int n) {
  if (n <= 1) return 0;
  return std::uniform_int_distribution<int>(0, n - 1)(engine_);
}

float RandomSource::NextUnit() {
  return std::uniform_real_distribution<float>(0.0f, 1.0f)(engine_);
}

RandomSource& RandomSource::Shared() {
  static RandomSource source;
  return source;
}
