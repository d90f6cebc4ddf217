/*
 * Checks that ResetAllState runs the resets registered by static objects, in the order in which
 * they were registered.
 */
#include "common/state_reset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Runs;
// Statics of one source file are constructed from top to bottom, so Runs exists first and kFirst
// registers before kSecond.
const quellor::StateReset kFirst("Test_First", [] { Runs.push_back("first"); });
const quellor::StateReset kSecond("Test_Second", [] { Runs.push_back("second"); });

TEST(StateReset, RunsEveryRegisteredResetInTheOrderOfRegistration) {
  Runs.clear();
  quellor::ResetAllState();
  EXPECT_EQ(Runs, (std::vector<std::string>{"first", "second"}));
  const auto names = quellor::RegisteredStateResets();
  const auto first = std::find(names.begin(), names.end(), "Test_First");
  ASSERT_NE(first, names.end());
  ASSERT_NE(first + 1, names.end());
  EXPECT_EQ(*(first + 1), "Test_Second");
}

}  // namespace
