// The main of every test suite: before each test all game state goes back to the start
// of a run (every reset registered with quellor::StateReset), so a test starts from a
// clean game whatever ran before it.

#include <gtest/gtest.h>

#include "common/state_reset.h"

namespace {

class TReset_Before_Each_Test : public ::testing::EmptyTestEventListener {
  // Runs before the test's fixture is made.
  void OnTestStart(const ::testing::TestInfo&) override { quellor::ResetAllState(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TReset_Before_Each_Test);
  return RUN_ALL_TESTS();
}
