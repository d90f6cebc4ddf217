/*
 * Compares the engine's easing curves with a second set of formulas computed in double precision.
 * Each curve in kAll runs through the end-point test and the test of 99 inner points; a few
 * hand-worked values then check EaseValue's range. A new curve needs both a case in Reference and
 * an entry in kAll.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/easing.h"

namespace {

using engine::Ease;

// The curves written out independently, as Penner gives them.
double Reference(Ease e, double t) {
  const double pi = std::numbers::pi;
  // The elastic curves shift their sine by a quarter period, 0.075; the last constant sets how far
  // the back curves overshoot.
  const double p = 0.3, s = p / 4, o = 1.70158;
  switch (e) {
    case Ease::Linear: return t;
    // At t = 0 this gives 2^-10, about 0.001, not 0. That is why the ends have a test of their
    // own.
    case Ease::InExpo: return std::pow(2, 10 * (t - 1));
    case Ease::OutExpo: return 1 - std::pow(2, -10 * t);
    case Ease::InOutExpo:
      return t < 0.5 ? std::pow(2, 10 * (2 * t - 1)) / 2 : (2 - std::pow(2, -10 * (2 * t - 1))) / 2;
    case Ease::InElastic:
      return -(std::pow(2, 10 * (t - 1)) * std::sin(((t - 1) - s) * (2 * pi) / p));
    case Ease::OutElastic: return std::pow(2, -10 * t) * std::sin((t - s) * (2 * pi) / p) + 1;
    case Ease::InBack: return t * t * ((o + 1) * t - o);
    case Ease::OutBack: return (t - 1) * (t - 1) * ((o + 1) * (t - 1) + o) + 1;
    case Ease::OutBounce:
      // The pieces join: at t = 1 / 2.75 this one gives 1, and the next gives 0.25 + 0.75.
      if (t < 1 / 2.75) return 7.5625 * t * t;
      if (t < 2 / 2.75) return 7.5625 * (t - 1.5 / 2.75) * (t - 1.5 / 2.75) + 0.75;
      if (t < 2.5 / 2.75) return 7.5625 * (t - 2.25 / 2.75) * (t - 2.25 / 2.75) + 0.9375;
      return 7.5625 * (t - 2.625 / 2.75) * (t - 2.625 / 2.75) + 0.984375;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: return (t - 1) * (t - 1) * (t - 1) + 1;
    case Ease::InOutCubic: {
      // cubicInOut(t, b = 0, c = 1, d = 1)
      double u = t / 0.5;
      // u runs from 0 to 2; both halves give 0.5 at u = 1.
      if (u < 1) return 0.5 * u * u * u;
      double w = u - 2;
      return 0.5 * (w * w * w + 2);
    }
  }
  return 0;
}

const Ease kAll[] = {Ease::Linear,    Ease::InExpo,     Ease::OutExpo, Ease::InOutExpo,
                     Ease::InElastic, Ease::OutElastic, Ease::InBack,  Ease::OutBack,
                     Ease::OutBounce, Ease::InCubic,    Ease::OutCubic, Ease::InOutCubic};

class Curves : public ::testing::TestWithParam<Ease> {};

TEST_P(Curves, ExactAtBothEnds) {
  EXPECT_EQ(engine::Evaluate(GetParam(), 0), 0.0f);
  EXPECT_EQ(engine::Evaluate(GetParam(), 1), 1.0f);
  // Times outside 0 to 1 are held at the nearer end.
  EXPECT_EQ(engine::Evaluate(GetParam(), -0.5f), 0.0f);
  EXPECT_EQ(engine::Evaluate(GetParam(), 1.5f), 1.0f);
}

TEST_P(Curves, MatchTheFormulasInside) {
  for (int i = 1; i < 100; ++i) {
    double t = i / 100.0;
    // The tolerance absorbs float rounding, in t as well as in the result.
    EXPECT_NEAR(engine::Evaluate(GetParam(), static_cast<float>(t)), Reference(GetParam(), t), 2e-5)
        << "t = " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(All, Curves, ::testing::ValuesIn(kAll));

TEST(Easing, KnownValues) {
  // easeOutExpo(0, 1, 0.5) = 1 - 2^-5; easeInOutExpo at one half is exactly half way.
  EXPECT_FLOAT_EQ(engine::EaseValue(Ease::OutExpo, 0, 1, 0.5f), 1 - 1.0f / 32);
  // Half way from 1.125 to 1, so the third argument is the end value, not the change.
  EXPECT_FLOAT_EQ(engine::EaseValue(Ease::InOutExpo, 1.125f, 1, 0.5f), 1.0625f);
  // 1 - 2^-1 = 0.5 of the way from 1 to 1.5 gives 1.25.
  EXPECT_FLOAT_EQ(engine::EaseValue(Ease::OutExpo, 1, 1.5f, 0.1f), 1 + 0.5f * (1 - 0.5f));
  // The back curve overshoots past the end, the elastic one swings past it.
  EXPECT_GT(engine::Evaluate(Ease::OutBack, 0.6f), 1.0f);
  EXPECT_LT(engine::Evaluate(Ease::InBack, 0.2f), 0.0f);
  EXPECT_GT(engine::Evaluate(Ease::OutElastic, 0.1f), 1.0f);
  // The first bounce touches the end value here.
  EXPECT_FLOAT_EQ(engine::Evaluate(Ease::OutBounce, 1 / 2.75f), 1.0f);
}

}  // namespace
