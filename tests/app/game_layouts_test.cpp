// Every window layout and scene the game ships under assets/ builds with the
// behaviours the program registers, and every behaviour finds the elements it needs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game_behaviours.h"
#include "engine/headless/harness.h"

namespace {

engine::HarnessOptions GameAssets() {
  engine::HarnessOptions o;
  o.extra_resource_roots.push_back(QUELLOR_GENERATED_RESOURCES_DIR);
  return o;
}

TEST(GameLayouts, EveryShippedLayoutAndSceneLoadsWithTheProgramsBehaviours) {
  RegisterGameBehaviours();
  engine::Harness h(GameAssets());
  EXPECT_EQ(h.CheckEveryLayout(), std::vector<std::string>{});
}

}  // namespace
