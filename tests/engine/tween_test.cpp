#include <gtest/gtest.h>

#include "engine/group_alpha.h"
#include "engine/image.h"
#include "engine/tween_runner.h"
#include "test_assets.h"

namespace {

using engine::Ease;
using engine::GameObject;

class Tweens : public ::testing::Test {
 protected:
  engine::Harness h{TestAssetsOptions(0.05f)};
  GameObject& o = h.Scene().CreateObject("O");
  engine::TweenRunner& tweens = h.GetEngine().Tweens();
};

TEST_F(Tweens, ScaleFollowsTheCurveAndEndsExactly) {
  o.Rect().scale = {1.5f, 1.5f, 1};
  bool done = false;
  tweens.Scale(o, {1, 1, 1}, 0.25f).SetEase(Ease::OutExpo).OnComplete([&] { done = true; });
  h.Step(2);  // 0.1 s
  EXPECT_NEAR(o.Rect().scale.x, engine::EaseValue(Ease::OutExpo, 1.5f, 1, 0.4f), 1e-5);
  EXPECT_FALSE(done);
  h.Step(3);
  EXPECT_EQ(o.Rect().scale.x, 1.0f);
  EXPECT_TRUE(done);
  EXPECT_EQ(tweens.ActiveCount(), 0u);
}

TEST_F(Tweens, DelayThenStartValueIsReadWhenItStarts) {
  bool started = false;
  tweens.Move(o, {100, 0}, 0.1f).SetDelay(0.1f).OnStart([&] { started = true; });
  o.Rect().anchored_position = {50, 0};  // changed before the tween starts
  h.Step(1);
  EXPECT_FALSE(started);
  EXPECT_FLOAT_EQ(o.Rect().anchored_position.x, 50);
  h.Step(2);  // starts at 0.1 s, then half-way
  EXPECT_TRUE(started);
  EXPECT_NEAR(o.Rect().anchored_position.x, 75, 1e-3);
  h.Step(1);
  EXPECT_FLOAT_EQ(o.Rect().anchored_position.x, 100);
}

TEST_F(Tweens, FadePrefersTheGroupAlpha) {
  auto& image = o.AddComponent<engine::Image>();
  auto& group = o.AddComponent<engine::GroupAlpha>();
  group.alpha = 0;
  tweens.Fade(o, 1, 0.5f);
  h.StepSeconds(0.25f);
  EXPECT_NEAR(group.alpha, 0.5f, 1e-4);
  EXPECT_FLOAT_EQ(image.color.a, 1);
  GameObject& plain = h.Scene().CreateObject("Plain");
  auto& plain_image = plain.AddComponent<engine::Image>();
  tweens.Fade(plain, 0, 0.5f);
  tweens.Colorize(o, engine::Color{0, 0, 0, 1}, 0.5f);
  h.StepSeconds(0.5f);
  EXPECT_FLOAT_EQ(plain_image.color.a, 0);
  EXPECT_EQ(image.color, (engine::Color{0, 0, 0, 1}));
}

TEST_F(Tweens, ValueTweenAndDelayedCall) {
  std::vector<float> values;
  tweens.Value(0, 1, 0.2f, [&](float v) { values.push_back(v); });
  int calls = 0;
  tweens.DelayedCall(0.15f, [&] { ++calls; });
  h.Step(4);
  ASSERT_EQ(values.size(), 4u);
  EXPECT_NEAR(values[0], 0.25f, 1e-5);
  EXPECT_FLOAT_EQ(values.back(), 1);
  EXPECT_EQ(calls, 1);
  h.Step(4);
  EXPECT_EQ(calls, 1);
}

TEST_F(Tweens, KillCancelsTheTweensOfAnObject) {
  GameObject& other = h.Scene().CreateObject("Other");
  bool completed = false;
  tweens.Scale(o, {2, 2, 2}, 1).OnComplete([&] { completed = true; });
  tweens.Move(o, {10, 10}, 1);
  tweens.Scale(other, {3, 3, 3}, 0.1f);
  EXPECT_EQ(tweens.Kill(o), 2);
  h.Step(3);
  EXPECT_FALSE(completed);
  EXPECT_FLOAT_EQ(o.Rect().scale.x, 1);
  EXPECT_FLOAT_EQ(other.Rect().scale.x, 3);
  // Killing with completion jumps to the end and runs the callback.
  tweens.Scale(o, {2, 2, 2}, 1).OnComplete([&] { completed = true; });
  tweens.Kill(o, true);
  EXPECT_TRUE(completed);
  EXPECT_FLOAT_EQ(o.Rect().scale.x, 2);
}

TEST_F(Tweens, DestroyedTargetStopsSilently) {
  bool completed = false;
  GameObject& doomed = h.Scene().CreateObject("Doomed");
  tweens.Scale(doomed, {2, 2, 2}, 0.1f).OnComplete([&] { completed = true; });
  doomed.Destroy();
  h.Step(5);
  EXPECT_FALSE(completed);
  EXPECT_EQ(tweens.ActiveCount(), 0u);
}

TEST_F(Tweens, CallbacksMayStartAndKillTweens) {
  int chain = 0;
  std::function<void()> next = [&] {
    if (++chain < 3) tweens.DelayedCall(0.05f, next, &o);
  };
  tweens.DelayedCall(0.05f, next, &o);
  h.Step(5);
  EXPECT_EQ(chain, 3);
  engine::Tween t = tweens.Scale(o, {2, 2, 2}, 1);
  tweens.DelayedCall(0.05f, [&] { t.Kill(); });
  h.Step(3);
  EXPECT_FALSE(t.Active());
  EXPECT_LT(o.Rect().scale.x, 1.2f);
}

}  // namespace
