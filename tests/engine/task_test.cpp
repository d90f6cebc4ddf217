/*
 * Checks when queued continuations run, against a clock that moves 0.1 s per frame. Each test
 * queues work on the task runner, steps the harness and looks at what has run.
 */
#include <gtest/gtest.h>

#include "engine/task_runner.h"
#include "test_assets.h"

namespace {

class Tasks : public ::testing::Test {
 protected:
  engine::Harness h{TestAssetsOptions(0.1f)};
  engine::TaskRunner& tasks = h.GetEngine().Tasks();
  engine::Clock& clock = h.GetEngine().Time();
};

TEST_F(Tasks, AfterFramesRunsAtTheEndOfTheNthFrame) {
  int64_t ran_in = -1;
  h.Step();
  // Queued after frame 1, so three more frames end with frame 4.
  tasks.AfterFrames(3, [&] { ran_in = clock.frame_count; });
  h.Step(2);
  EXPECT_EQ(ran_in, -1);
  h.Step();
  EXPECT_EQ(ran_in, 4);
}

TEST_F(Tasks, AfterSecondsFollowsGameTimeAndRealTimeSeparately) {
  clock.time_scale = 0.5f;
  bool game = false, real = false;
  tasks.After(0.3f, [&] { game = true; });
  tasks.AfterRealTime(0.3f, [&] { real = true; });
  h.Step(3);
  EXPECT_TRUE(real);
  EXPECT_FALSE(game);  // only 0.15 s of game time
  // At half speed a frame adds 0.05 s, so 0.3 s of game time takes six frames.
  h.Step(3);
  EXPECT_TRUE(game);
}

TEST_F(Tasks, DestroyedOwnerDropsTheContinuation) {
  engine::GameObject& owner = h.Scene().CreateObject("Owner");
  bool ran = false;
  tasks.AfterFrames(2, [&] { ran = true; }, &owner);
  owner.Destroy();
  h.Step(3);
  EXPECT_FALSE(ran);
  // The entry is removed, not merely skipped.
  EXPECT_EQ(tasks.Pending(), 0u);
}

TEST_F(Tasks, ChainsCancelAndConditions) {
  std::vector<int> order;
  tasks.Post([&] {
    order.push_back(1);
    tasks.Post([&] { order.push_back(3); });  // posted from within: the next frame
  });
  tasks.Post([&] { order.push_back(2); });
  bool flag = false;
  tasks.When([&] { return flag; }, [&] { order.push_back(4); });
  engine::TaskId cancelled = tasks.AfterFrames(1, [&] { order.push_back(99); });
  tasks.Cancel(cancelled);
  h.Step();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  // The condition was registered before the nested Post, so 4 comes ahead of 3.
  flag = true;
  h.Step();
  // Within a frame, continuations run in the order they were registered.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 4, 3}));
}

}  // namespace
