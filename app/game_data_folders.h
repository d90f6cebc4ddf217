#pragma once
// Where the game's data is: the layouts, texts and shipped files (assets) and the
// pictures and sounds the build made (generated). Found relative to the program itself,
// so that an installation works from any prefix and the build tree from any folder.

#include <filesystem>

#include "app/deployment_settings.h"  // EnvLookup

namespace quellor::app {

struct GameDataFolders {
  std::filesystem::path assets;     // holds scenes/, resources/, shipped/
  std::filesystem::path generated_resources;  // pictures and sounds the build made; empty: none
  std::filesystem::path generated_shipped;    // shipped files the build made (backgrounds)
};

// assets: $QUELLOR_ASSETS_DIR, else $QUELLOR_SOURCE_DIR/assets, else the first of
// PROGRAM_FOLDER and PROGRAM_FOLDER/../share/quellor whose assets/scenes exists, else
// ./assets. generated: $QUELLOR_GENERATED_DIR (the resources; shipped/ beside it), else
// generated/resources and generated/shipped of the first of those two folders that has them.
GameDataFolders FindGameData(const std::filesystem::path& program_folder, const EnvLookup& env);

}  // namespace quellor::app
