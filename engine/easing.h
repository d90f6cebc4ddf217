#pragma once
// Easing curves over t in 0..1, exact at both ends: Evaluate(e, 0) == 0 and
// Evaluate(e, 1) == 1 for every curve.
//   OutExpo    1 - 2^(-10 t)
//   InExpo     2^(10 (t - 1))
//   InOutExpo  2^(10 (2t - 1)) / 2 below one half, (2 - 2^(-10 (2t - 1))) / 2 from it
//   InElastic / OutElastic   period 0.3, the full range as amplitude
//   InBack / OutBack         overshoot 1.70158
//   OutBounce                the four-arc bounce
//   InCubic, OutCubic, InOutCubic (u = 2t: u^3 / 2 below 1, ((u - 2)^3 + 2) / 2 from it)

namespace engine {

enum class Ease {
  Linear,
  InExpo, OutExpo, InOutExpo,
  InElastic, OutElastic,
  InBack, OutBack,
  OutBounce,
  InCubic, OutCubic, InOutCubic,
};

float Evaluate(Ease ease, float t);
// from + (to - from) * Evaluate(ease, t)
inline float EaseValue(Ease ease, float from, float to, float t) {
  return from + (to - from) * Evaluate(ease, t);
}

}  // namespace engine
