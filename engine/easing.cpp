/*
 * Maps progress t to an eased value with one closed-form formula per curve, holding no state.
 * Evaluate settles both ends first, so the formulas see only the open interval; Back and Elastic
 * may leave 0..1 inside it.
 */
#include "engine/easing.h"

#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr float kPeriod = 0.3f;
constexpr float kOvershoot = 1.70158f;
constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

// Each branch shifts t to its arc's centre and adds that arc's low point: t = 0.5 becomes about
// -0.045, giving 0.0156 + 0.75 = 0.7656.
float OutBounce(float t) {
  if (t < 1 / 2.75f) return 7.5625f * t * t;
  if (t < 2 / 2.75f) { t -= 1.5f / 2.75f; return 7.5625f * t * t + 0.75f; }
  if (t < 2.5f / 2.75f) { t -= 2.25f / 2.75f; return 7.5625f * t * t + 0.9375f; }
  t -= 2.625f / 2.75f;
  return 7.5625f * t * t + 0.984375f;
}

}  // namespace

float Evaluate(Ease ease, float t) {
  // The exponentials miss the ends: InExpo at 0 would give 2^-10, about 0.001.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  // A quarter period makes the sine -1 at t = 0, so OutElastic starts at -1 + 1 = 0.
  const float s = kPeriod / 4;  // amplitude equal to the range
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InExpo: return std::exp2(10 * (t - 1));
    case Ease::OutExpo: return 1 - std::exp2(-10 * t);
    case Ease::InOutExpo:
      return t < 0.5f ? std::exp2(10 * (2 * t - 1)) / 2 : (2 - std::exp2(-10 * (2 * t - 1))) / 2;
    case Ease::InElastic: {
      float u = t - 1;
      return -(std::exp2(10 * u) * std::sin((u - s) * kTwoPi / kPeriod));
    }
    case Ease::OutElastic: return std::exp2(-10 * t) * std::sin((t - s) * kTwoPi / kPeriod) + 1;
    case Ease::InBack: return t * t * ((kOvershoot + 1) * t - kOvershoot);
    case Ease::OutBack: {
      float u = t - 1;
      return u * u * ((kOvershoot + 1) * u + kOvershoot) + 1;
    }
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: { float u = t - 1; return u * u * u + 1; }
    case Ease::InOutCubic: {
      float u = 2 * t;
      if (u < 1) return u * u * u / 2;
      float w = u - 2;
      return (w * w * w + 2) / 2;
    }
  }
  return t;
}

}  // namespace engine
