// The timer's rules on their own: the budget, what links give and cost, and the fills
// and clock times at which the stars fall.
#include <gtest/gtest.h>

#include "core/play_rules.h"

namespace {

TEST(Play_Rules, ABudgetOfFortyTilesDropsItsStarsAtTwoThirdsOneThirdAndNothingLeft) {
  const float budget = TimeBudget(40);
  EXPECT_FLOAT_EQ(budget, 100);
  struct Case {
    float left;                   // seconds of time left
    std::array<bool, 3> standing;
    int falls;
  };
  const Case cases[] = {
      {66.67f, {true, true, true}, -1},   {66.65f, {true, true, true}, 2},
      {10, {true, true, true}, 2},        // two limits passed in one frame: star 2 first
      {33.34f, {true, true, false}, -1},  {33.32f, {true, true, false}, 1},
      {0.01f, {true, false, false}, -1},  {0, {true, false, false}, 0},
      {0, {false, false, false}, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StarToFall(c.standing, c.left / budget), c.falls) << c.left << " s left";
}

TEST(Play_Rules, TimeLeftStaysBetweenNothingAndTheBudget) {
  const float budget = TimeBudget(40);
  struct Case {
    float left, change, after;
  };
  const Case cases[] = {{60, kLink_Refund, 65},       {98, kLink_Refund, 100},
                        {4, -kFailed_Link_Cost, 0},   {50, -kFailed_Link_Cost, 40}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(TimeLeftAfter(c.left, c.change, budget), c.after) << c.left;
}

// A game where no link gives time back and none costs any, run frame by frame as the
// play window runs its clock: each star falls in the frame its fall time names.
TEST(Play_Rules, StarFallTimesAreWhenTheClockDropsTheStars) {
  for (size_t tiles : {4u, 20u, 40u, 100u}) {
    // A frame of 1/32 s keeps the clock's sums exact, so that only the rule is measured.
    const float budget = TimeBudget(tiles), dt = 1.0f / 32;
    std::array<bool, 3> standing{true, true, true};
    std::array<float, 3> fell{-1, -1, -1};
    float left = budget, clock = 0;
    while (standing[0] && clock < 2 * budget) {
      clock += dt;
      left = TimeLeftAfter(left, -dt, budget);
      if (const int star = StarToFall(standing, left / budget); star >= 0) {
        standing[static_cast<size_t>(star)] = false;
        fell[static_cast<size_t>(star)] = clock;
      }
    }
    for (int star = 0; star < 3; ++star) {
      SCOPED_TRACE(std::to_string(tiles) + " tiles, star " + std::to_string(star));
      EXPECT_GE(fell[static_cast<size_t>(star)], StarFallTime(star, budget) - 1e-3f);
      EXPECT_LT(fell[static_cast<size_t>(star)], StarFallTime(star, budget) + dt + 1e-3f);
    }
  }
}

}  // namespace
