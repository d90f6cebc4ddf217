// The install tree: `cmake --install` into a fresh prefix lays out every file, the
// desktop entry, metainfo and service unit validate, the man pages carry every option,
// and the installed game runs from another folder with nothing of the build tree.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/png_colours.h"

namespace {

namespace fs = std::filesystem;

// Makes the shell take spaces and dollar signs as they are. A single quote inside s would end the
// quoting, so the paths given here must hold none.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// A command's standard output and error, and its exit status (-1 when it did not exit).
std::pair<std::string, int> RunCommand(const std::string& command, int timeout_s = 120) {
  std::string out;
  // timeout asks the command to stop after timeout_s seconds and kills it 2 seconds later if it is
  // still there, so a hanging program cannot hang the test. The command must begin with a program,
  // not with a shell assignment, because timeout runs it directly.
  FILE* pipe = popen(("timeout -k 2 " + std::to_string(timeout_s) + " " + command + " 2>&1").c_str(), "r");
  if (!pipe) return {"", -1};
  std::array<char, 512> chunk{};
  while (fgets(chunk.data(), chunk.size(), pipe)) out += chunk.data();
  // Reached only after reading to the end, or the command could fail writing to a closed pipe.
  // pclose gives a wait status, not the exit code, hence the macros.
  const int status = pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// A file that cannot be opened gives an empty string, so check for text that must be there before
// relying on some other text being absent.
std::string Slurp(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// 0 for a file that is missing or does not decode, so a failed screenshot fails the same check as
// a blank one.
size_t Colours(const fs::path& png) { return quellor::test::PngColours(png); }

// Each test installs into its own new folder, so none can see what another one changed.
class InstallTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so it needs a string that can be written to.
    std::string pattern = (fs::temp_directory_path() / "quellor-install-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    prefix_ = root_ / "prefix";
    auto [out, rc] = RunCommand("cmake --install " + Quote(QUELLOR_BUILD_DIR) + " --prefix " + Quote(prefix_.string()));
    // A fatal failure in SetUp skips the test's body, and TearDown still removes the folder.
    ASSERT_EQ(rc, 0) << out;
  }
  void TearDown() override {
    // With an error code remove_all does not throw, so a cleanup that fails does not fail the
    // test.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_, prefix_;
};

TEST_F(InstallTree, LaysOutTheProgramsDataDesktopFilesAndDocuments) {
  const char* files[] = {
      "bin/quellor",
      "bin/quellor-server",
      "share/quellor/assets/scenes",
      "share/quellor/assets/shipped/settings.ini",
      "share/quellor/assets/resources/text",
      "share/quellor/generated/resources/Sound/Click.wav",
      "share/quellor/generated/shipped",
      "share/applications/org.quellor.Quellor.desktop",
      "share/icons/hicolor/scalable/apps/org.quellor.Quellor.svg",
      "share/icons/hicolor/16x16/apps/org.quellor.Quellor.png",
      "share/icons/hicolor/48x48/apps/org.quellor.Quellor.png",
      "share/icons/hicolor/256x256/apps/org.quellor.Quellor.png",
      "share/icons/hicolor/512x512/apps/org.quellor.Quellor.png",
      "share/metainfo/org.quellor.Quellor.metainfo.xml",
      "share/man/man6/quellor.6",
      "share/man/man8/quellor-server.8",
      "share/doc/quellor/README.md",
      "share/doc/quellor/LICENSE",
      "share/doc/quellor/CREDITS.md",
      "share/doc/quellor/OPERATORS.md",
      "share/doc/quellor/licenses/OFL-1.1.txt",
      "share/doc/quellor/licenses/Apache-2.0.txt",
      "share/doc/quellor/licenses/FluidR3_GM-MIT.txt",
      "lib/systemd/system/quellor-server.service",
      "etc/quellor/server.ini",
  };
  // exists() accepts folders as well as files, and the list holds both. EXPECT lets one run name
  // everything that is missing.
  for (const char* file : files) EXPECT_TRUE(fs::exists(prefix_ / file)) << file;
  // Only what the game loads: not the art's sources nor the tests' files.
  EXPECT_FALSE(fs::exists(prefix_ / "share/quellor/assets/art"));
  EXPECT_FALSE(fs::exists(prefix_ / "share/quellor/assets/test"));
  EXPECT_FALSE(fs::exists(prefix_ / "share/quellor/generated/.stamps"));
}

TEST_F(InstallTree, BothProgramsTellTheProjectVersion) {
  for (const char* program : {"quellor", "quellor-server"}) {
    auto [out, rc] = RunCommand(Quote((prefix_ / "bin" / program).string()) + " --version");
    EXPECT_EQ(rc, 0) << program;
    // rfind with position 0 asks whether the output starts with this text; more may follow the
    // version.
    EXPECT_EQ(out.rfind(std::string(program) + " " + QUELLOR_VERSION, 0), 0u) << out;
  }
}

TEST_F(InstallTree, DesktopEntryMetainfoAndServiceUnitValidate) {
  const fs::path unit = prefix_ / "lib/systemd/system/quellor-server.service";
  // The tools must be installed on the machine: a missing one also gives a nonzero status and
  // fails the test.
  const std::string checks[] = {
      "desktop-file-validate " + Quote((prefix_ / "share/applications/org.quellor.Quellor.desktop").string()),
      "appstreamcli validate --no-net " + Quote((prefix_ / "share/metainfo/org.quellor.Quellor.metainfo.xml").string()),
      // The unit names this prefix's program, which must be there.
      "systemd-analyze verify --man=no " + Quote(unit.string()),
      // Exposure at most 3.0 of 10 (the threshold is in tenths).
      "systemd-analyze security --offline=yes --threshold=30 " + Quote(unit.string()),
  };
  for (const auto& check : checks) {
    auto [out, rc] = RunCommand(check);
    EXPECT_EQ(rc, 0) << check << "\n" << out;
  }
  // The unit must carry the path of the prefix chosen at install time. The space after it shows
  // that the program's name ends there.
  EXPECT_NE(Slurp(unit).find("ExecStart=" + (prefix_ / "bin/quellor-server").string() + " "), std::string::npos);
}

TEST_F(InstallTree, ManPagesCarryEveryOptionOfTheProgramsHelp) {
  const std::pair<const char*, const char*> pages[] = {{"quellor", "share/man/man6/quellor.6"},
                                                      {"quellor-server", "share/man/man8/quellor-server.8"}};
  // Group 2 is the option without the character before it: "-h, --help" gives --help.
  const std::regex option(R"((^|[\s,])(--[a-z][a-z-]+))");
  for (const auto& [program, page] : pages) {
    auto [help, rc] = RunCommand(Quote((prefix_ / "bin" / program).string()) + " --help");
    ASSERT_EQ(rc, 0) << program;
    // roff writes a dash as "\-".
    std::string man = std::regex_replace(Slurp(prefix_ / page), std::regex(R"(\\-)"), "-");
    size_t options = 0;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it, ++options)
      EXPECT_NE(man.find((*it)[2].str()), std::string::npos) << program << ": " << (*it)[2].str();
    // Guards the loop above, which would pass without checking anything if the pattern found no
    // option.
    EXPECT_GT(options, 10u) << program;
  }
}

TEST_F(InstallTree, InstalledGameRunsHeadlessFromAnotherFolder) {
  const fs::path elsewhere = root_ / "elsewhere", shot = root_ / "shot.png", log = root_ / "log.txt";
  fs::create_directories(elsewhere);
  // Nothing points at the source or build tree: the game finds its data from its own folder.
  const std::string command = "env -C " + Quote(elsewhere.string()) +
                              " -u QUELLOR_SOURCE_DIR -u QUELLOR_ASSETS_DIR -u QUELLOR_GENERATED_DIR "
                              "-u DISPLAY -u WAYLAND_DISPLAY " +
                              Quote((prefix_ / "bin/quellor").string()) + " --headless --seconds 3 --screenshot " +
                              Quote(shot.string()) + " --data-dir " + Quote((root_ / "data").string()) + " --log " +
                              Quote(log.string());
  auto [out, rc] = RunCommand(command);
  // The log is added because the game writes its messages there, and the command's output alone
  // may not tell why it failed.
  ASSERT_EQ(rc, 0) << out << Slurp(log);
  // PngColours looks at every seventh pixel, so this counts sampled colours; a blank frame has
  // one.
  EXPECT_GT(Colours(shot), 50u) << Slurp(log);
  const std::string lines = Slurp(log);
  // Also shows that the log was written and read, without which the next check would pass on an
  // empty string.
  EXPECT_NE(lines.find("Start-up: menu ready"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("cannot"), std::string::npos) << lines;
}

}  // namespace
