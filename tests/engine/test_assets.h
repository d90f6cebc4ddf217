#pragma once
// The engine's own test data: assets/test mirrors the layout of assets/.

#include "engine/app_paths.h"
#include "engine/harness.h"

inline engine::HarnessOptions TestAssetsOptions(float frame_time = 1.0f / 30) {
  engine::HarnessOptions o;
  o.frame_time = frame_time;
  o.assets = engine::AppPaths::SourceAssets() / "test";
  return o;
}
