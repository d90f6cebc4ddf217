// Volume rules of sound effects and the height of the banner strip.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "base/helper.h"
#include "base/music_player.h"

namespace {

// An empty played_at means that the effect is not played at all, which differs from playing at
// volume 0.
struct EffectCase {
  float global_factor;
  float volume;
  std::optional<float> played_at;
};

// The product must be strictly above 0.01: 1 x 0.0101 plays, 1 x 0.01 does not. NaN compares false
// with everything, so the test has to ask for "greater" to reject it.
TEST(EffectVolume, ProductAboveTheThresholdPlays) {
  const std::vector<EffectCase> cases = {
      {1.0f, 0.25f, 0.25f},  {1.0f, 1.0f, 1.0f},       {0.5f, 0.5f, 0.25f},
      {1.0f, 0.0101f, 0.0101f}, {1.0f, 0.01f, std::nullopt}, {1.0f, 0.0025f, std::nullopt},
      {0.0f, 1.0f, std::nullopt}, {1.0f, 0.0f, std::nullopt}, {1.0f, -1.0f, std::nullopt},
      {1.0f, NAN, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto v = THelper::Effect_Volume(c.global_factor, c.volume);
    // Stops here on a mismatch, so the expected value read below is known to exist.
    ASSERT_EQ(v.has_value(), c.played_at.has_value()) << c.global_factor << " x " << c.volume;
    if (v) {
      EXPECT_FLOAT_EQ(*v, *c.played_at);
    }
  }
}

struct StripCase {
  bool notch;
  bool banner;
  float dpi;
  int width;
  int height;
};

// Height is (52 for the banner + 50 for the notch) x dpi / 160 x 800 / width, rounded with halves
// to the even neighbour: 52 x 800 / 256 = 162.5 gives 162. Width 0 gives 0 instead of a division
// by zero.
TEST(AdHeight, DensityIndependentPixelsInUiUnits) {
  const std::vector<StripCase> cases = {
      {false, true, 480.0f, 1080, 116},   // 52 x 3 x 800 / 1080 = 115.6
      {false, false, 480.0f, 1080, 0},
      {true, false, 480.0f, 1080, 111},   // 111.1
      {true, true, 480.0f, 1080, 227},    // 226.7
      {false, true, 160.0f, 800, 52},
      {false, true, 160.0f, 1280, 32},    // 32.5: half goes to the even neighbour
      {false, true, 160.0f, 256, 162},    // 162.5
      {true, false, 160.0f, 640, 62},     // 62.5
      {false, true, 160.0f, 6400, 6},     // 6.5
      {false, true, 160.0f, 16640, 2},    // 2.5
      {false, true, 160.0f, 83200, 0},    // 0.5
      {false, true, 480.0f, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(THelper::AD_Height_For(c.notch, c.banner, c.dpi, c.width), c.height)
        << c.notch << c.banner << " " << c.dpi << " dpi " << c.width << " px";
  }
}

struct CurveCase {
  float t;
  float volume;
};

// With p = t / 2, the first half follows 4p³ and the second mirrors it. At 0.5 s p is 0.25, and 4
// x 0.015625 x 0.8 = 0.05.
TEST(CubicInOut, RisesAlongTheCubicCurve) {
  // Fading in to 0.8 over 2 s: slow start, half-way at the middle, slow end.
  const std::vector<CurveCase> cases = {
      {0.0f, 0.0f},     {0.5f, 0.05f},  {1.0f, 0.4f}, {1.5f, 0.75f},
      {2.0f, 0.8f},     {0.25f, 0.00625f}, {1.75f, 0.79375f},
  };
  for (const auto& c : cases) EXPECT_NEAR(quellor::CubicInOut(c.t, 0.0f, 0.8f, 2.0f), c.volume, 1e-6f) << c.t;
}

TEST(CubicInOut, OffsetAndLengthZero) {
  EXPECT_FLOAT_EQ(quellor::CubicInOut(0.0f, 0.2f, 0.5f, 1.0f), 0.2f);
  EXPECT_FLOAT_EQ(quellor::CubicInOut(1.0f, 0.2f, 0.5f, 1.0f), 0.7f);
  // A fade of length zero is at its end at once, 0 + 1, where dividing 0 by 0 would give NaN.
  EXPECT_FLOAT_EQ(quellor::CubicInOut(0.0f, 0.0f, 1.0f, 0.0f), 1.0f);
}

}  // namespace
