#pragma once
// The game's one source of randomness. Production seeds it from the operating
// system; tests seed it for repeatable runs.

#include <cstdint>
#include <random>

class RandomSource {
 public:
  RandomSource();                        // non-deterministic seed
  explicit RandomSource(uint64_t seed);  // repeatable sequence

  // Uniform integer in [0, n); 0 when n <= 1.
  int NextBelow(int n);
  // Uniform float in [0, 1).
  float NextUnit();
  void Seed(uint64_t seed) { engine_.seed(seed); }

  // The shared source used when a caller passes none.
  static RandomSource& Shared();

 private:
  std::mt19937_64 engine_;
};
