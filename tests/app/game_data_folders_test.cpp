// Where the game finds its data: beside the program (the build tree), in ../share/quellor
// (an installation), or where the environment says.

#include "app/game_data_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

namespace quellor::app {
namespace {

namespace fs = std::filesystem;

// Builds a throwaway folder tree holding several layouts and asks FindGameData about each one in
// turn. Every case pairs a program folder and a set of environment values with the two paths
// expected back. The directories must exist before the table runs, since which folder is found
// depends on what is on disk, and the tree is removed at the end.
TEST(GameDataFolders, FoundFromTheProgramsFolderUnlessTheEnvironmentSays) {
  std::string pattern = (fs::temp_directory_path() / "quellor-data-folders-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so it needs the writable buffer of a std::string
  // rather than a literal.
  const fs::path root = mkdtemp(pattern.data());
  // build/app/quellor beside assets/ and generated/; prefix/bin/quellor with prefix/share/quellor.
  for (const char* dir : {"build/app/assets/scenes", "build/app/generated/resources", "prefix/bin",
                          "prefix/share/quellor/assets/scenes", "prefix/share/quellor/generated/resources",
                          "bare/bin", "src/assets/scenes", "media/resources"})
    fs::create_directories(root / dir);
  struct Case {
    const char* name;
    fs::path program_folder;
    std::map<std::string, std::string> env;
    fs::path assets, generated;
  };
  const Case cases[] = {
      {"build tree", root / "build/app", {}, root / "build/app/assets", root / "build/app/generated/resources"},
      {"installed", root / "prefix/bin", {}, root / "prefix/share/quellor/assets",
       root / "prefix/share/quellor/generated/resources"},
      {"nothing found: ./assets, no media", root / "bare/bin", {}, "assets", {}},
      {"assets named", root / "prefix/bin", {{"QUELLOR_ASSETS_DIR", (root / "src/assets").string()}},
       root / "src/assets", root / "prefix/share/quellor/generated/resources"},
      {"source tree named", root / "bare/bin", {{"QUELLOR_SOURCE_DIR", (root / "src").string()}}, root / "src/assets",
       {}},
      {"media named (with a trailing slash)", root / "prefix/bin",
       {{"QUELLOR_GENERATED_DIR", (root / "media/resources/").string()}}, root / "prefix/share/quellor/assets",
       root / "media/resources"},
  };
  for (const auto& c : cases) {
    // The lookup answers from the case's own map, so variables set in the shell running the test
    // cannot change a result; a name not in the map comes back as nullopt, meaning unset.
    const auto found = FindGameData(c.program_folder, [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    EXPECT_EQ(found.assets, c.assets) << c.name;
    EXPECT_EQ(found.generated_resources, c.generated) << c.name;
    // The shipped folder is a sibling of the resources one: media/resources gives media/shipped.
    // With the trailing slash kept, parent_path would only strip the slash and give
    // media/resources/shipped.
    if (!c.generated.empty()) { EXPECT_EQ(found.generated_shipped, c.generated.parent_path() / "shipped") << c.name; }
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace quellor::app
