#pragma once
// Where the game's files are. Desktop defaults follow the XDG base directories:
// preferences in $XDG_CONFIG_HOME/quellor, data in $XDG_DATA_HOME/quellor, the
// temporary cache in $XDG_CACHE_HOME/quellor (each with the usual ~/.config,
// ~/.local/share, ~/.cache fallbacks).

#include <filesystem>
#include <string>

namespace engine {

struct AppPaths {
  std::filesystem::path assets;   // layouts (resources/, scenes/) and shipped files
  std::filesystem::path shipped;  // the shipped-files folder (assets/shipped)
  std::filesystem::path generated_shipped;  // shipped files the build made (empty: none)
  std::filesystem::path config;   // stored preferences
  std::filesystem::path data;     // the data folder (protected-storage fallback, saves)
  std::filesystem::path cache;    // the temporary cache folder

  // XDG folders for app_name; assets from $QUELLOR_ASSETS_DIR, else
  // $QUELLOR_SOURCE_DIR/assets, else ./assets.
  static AppPaths FromEnvironment(const std::string& app_name = "quellor");
  // Everything under one folder (tests): root/config, root/data, root/cache.
  static AppPaths UnderFolder(const std::filesystem::path& root,
                              const std::filesystem::path& assets);
  // A shipped file by name: in shipped, else in generated_shipped; the path in shipped
  // when neither has it (reading it then fails as for any missing file).
  std::filesystem::path ShippedFile(const std::string& name) const;
  // The assets folder of the source tree ($QUELLOR_SOURCE_DIR/assets, else ./assets).
  static std::filesystem::path SourceAssets();
};

}  // namespace engine
