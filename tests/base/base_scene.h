#pragma once
// A headless game with base's behaviours and the test scene "Base_Windows": two plain
// screens (each counting the back-key presses the engine hands it),
// flashing elements, a local spinner and the shared windows of the title scene.

#include <gtest/gtest.h>

#include "base/base_behaviours.h"
#include "base/helper.h"
#include "engine/app_paths.h"
#include "engine/component_registry.h"
#include "engine/headless/harness.h"

class TBack_Counter : public engine::Behaviour {
 public:
  int presses = 0;

 protected:
  bool OnBack() override {
    ++presses;
    return true;
  }
};

inline engine::HarnessOptions BaseSceneOptions() {
  engine::HarnessOptions o;
  o.extra_scene_roots = {engine::AppPaths::SourceAssets() / "test" / "base" / "scenes"};
  o.screen_width = 1080;
  o.screen_height = 1920;
  o.screen_dpi = 480;
  return o;
}

class BaseScene : public ::testing::Test {
 protected:
  BaseScene() {
    RegisterBaseBehaviours();
    engine::ComponentRegistry::Global().Add<TBack_Counter>("TBack_Counter");
  }
  void SetUp() override {
    ASSERT_TRUE(h.LoadScene("Base_Windows")) << (h.Log().empty() ? "" : h.Log().back());
    h.Step();
  }
  engine::GameObject& Get(std::string_view name) {
    engine::GameObject* o = h.FindAny(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }
  int BackPresses(std::string_view screen) {
    return Get(screen).GetComponent<TBack_Counter>()->presses;
  }
  // Frames of the fixed frame time in `seconds` (rounded to the nearest frame).
  int Frames(float seconds) const { return static_cast<int>(seconds * 30 + 0.5f); }

  engine::Harness h{BaseSceneOptions()};
};
