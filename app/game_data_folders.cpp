/*
 * Settles two sets of folders independently, the assets and the generated media: an environment
 * variable decides if set, otherwise the folders around the program are probed in order. The
 * assets path is never left empty, though it may name a folder that does not exist, while the
 * generated paths stay empty when nothing fits.
 */
#include "app/game_data_folders.h"

namespace quellor::app {
namespace {

// The error_code overload makes a failed lookup count as no folder instead of throwing.
bool IsFolder(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_directory(p, ec);
}

// A missing lookup, an unset variable and an empty value all give an empty path, which the callers
// take as not set.
std::filesystem::path EnvPath(const EnvLookup& env, const char* name) {
  if (!env) return {};
  auto v = env(name);
  return v && !v->empty() ? std::filesystem::path(*v) : std::filesystem::path();
}

}  // namespace

GameDataFolders FindGameData(const std::filesystem::path& program_folder, const EnvLookup& env) {
  // Beside the program: the build tree (its links to the sources and the media); one up
  // in share/quellor: an installation.
  const std::filesystem::path roots[] = {program_folder, program_folder / ".." / "share" / "quellor"};
  GameDataFolders found;
  if (auto a = EnvPath(env, "QUELLOR_ASSETS_DIR"); !a.empty()) {
    found.assets = a;
  } else if (auto s = EnvPath(env, "QUELLOR_SOURCE_DIR"); !s.empty()) {
    found.assets = s / "assets";
  } else {
    for (const auto& root : roots)
      if (!program_folder.empty() && IsFolder(root / "assets" / "scenes")) {
        found.assets = (root / "assets").lexically_normal();
        break;
      }
    if (found.assets.empty()) found.assets = "assets";
  }
  if (auto g = EnvPath(env, "QUELLOR_GENERATED_DIR"); !g.empty()) {
    g = g.lexically_normal();
    // "/x/resources/" has no filename, so its parent would be "/x/resources" and shipped would
    // land inside it; trimmed first, it gives "/x/shipped".
    if (!g.has_filename()) g = g.parent_path();  // a trailing slash
    // An override naming no folder leaves both paths empty; the program's surroundings are not
    // tried.
    if (IsFolder(g)) found.generated_resources = g, found.generated_shipped = g.parent_path() / "shipped";
  } else {
    for (const auto& root : roots)
      if (!program_folder.empty() && IsFolder(root / "generated" / "resources")) {
        found.generated_resources = (root / "generated" / "resources").lexically_normal();
        found.generated_shipped = (root / "generated" / "shipped").lexically_normal();
        break;
      }
  }
  return found;
}

}  // namespace quellor::app
