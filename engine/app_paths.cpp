/*
 * Works out the folders the engine uses, either from environment variables or beneath one given
 * root. Neither factory sets generated_shipped, so the build's copies are considered only after a
 * caller fills it in. Paths are joined here, but no folder is created.
 */
#include "engine/app_paths.h"

#include <cstdlib>

namespace engine {
namespace {

std::filesystem::path EnvPath(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::filesystem::path(v) : std::filesystem::path();
}

std::filesystem::path Xdg(const char* var, const char* home_relative) {
  auto p = EnvPath(var);
  // A relative value is ignored, as the XDG rules ask: XDG_CACHE_HOME=cache gives $HOME/.cache.
  if (!p.empty() && p.is_absolute()) return p;
  auto home = EnvPath("HOME");
  if (home.empty()) home = std::filesystem::temp_directory_path();
  return home / home_relative;
}

}  // namespace

std::filesystem::path AppPaths::SourceAssets() {
  auto assets = EnvPath("QUELLOR_ASSETS_DIR");
  if (!assets.empty()) return assets;
  auto source = EnvPath("QUELLOR_SOURCE_DIR");
  if (!source.empty()) return source / "assets";
  return "assets";
}

std::filesystem::path AppPaths::ShippedFile(const std::string& name) const {
  std::error_code ec;
  // The copy in shipped wins when both exist. The error_code overload makes a failed probe count
  // as absent instead of throwing.
  if (!generated_shipped.empty() && !std::filesystem::exists(shipped / name, ec) &&
      std::filesystem::exists(generated_shipped / name, ec))
    return generated_shipped / name;
  return shipped / name;
}

AppPaths AppPaths::FromEnvironment(const std::string& app_name) {
  AppPaths p;
  p.assets = SourceAssets();
  p.shipped = p.assets / "shipped";
  p.config = Xdg("XDG_CONFIG_HOME", ".config") / app_name;
  p.data = Xdg("XDG_DATA_HOME", ".local/share") / app_name;
  p.cache = Xdg("XDG_CACHE_HOME", ".cache") / app_name;
  return p;
}

AppPaths AppPaths::UnderFolder(const std::filesystem::path& root,
                               const std::filesystem::path& assets) {
  AppPaths p;
  p.assets = assets;
  p.shipped = assets / "shipped";
  p.config = root / "config";
  p.data = root / "data";
  p.cache = root / "cache";
  return p;
}

}  // namespace engine
