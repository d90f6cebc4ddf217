#pragma once
// The engine's own test data: assets/test mirrors the layout of assets/.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/app_paths.h"
#include "engine/headless/harness.h"

inline engine::HarnessOptions TestAssetsOptions(float frame_time = 1.0f / 30) {
  engine::HarnessOptions o;
  o.frame_time = frame_time;
  o.assets = engine::AppPaths::SourceAssets() / "test";
  return o;
}

// A new empty folder of its own under the temporary folder (parallel runs never share).
inline std::filesystem::path UniqueTempDir(const std::string& tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("quellor-" + tag + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}
