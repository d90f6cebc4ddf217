// The quellor program end to end: a headless run writes a screenshot that is not
// blank; under Xvfb (when installed) the same run opens a real X11 window.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "engine/image_codec.h"
#include "server/game_server.h"
#include "tests/png_colours.h"

namespace {

namespace fs = std::filesystem;

// Owns a uniquely named folder for the length of a test. Declared ahead of the run, it is still
// there when the log and screenshot are read, and its destructor also cleans up when an ASSERT
// leaves the test early.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quellor-smoke-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Keeps blanks and shell signs in a path from being interpreted; the text itself must hold no
// single quote, which would end the quoting.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command with a bound in seconds; returns its exit status (-1 on timeout).
int RunBounded(const std::string& command, int seconds) {
  // timeout sends TERM at the limit and KILL two seconds later to a program that ignores it.
  // std::system() returns a wait status, where an exit code of 1 reads as 256 on Linux, so the
  // tests compare it with zero only.
  return std::system(("timeout -k 2 " + std::to_string(seconds) + " " + command).c_str());
}

size_t Colours(const fs::path& png) { return quellor::test::PngColours(png); }

std::string Slurp(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ProgramSmoke, HelpListsTheOptions) {
  TempDir dir;
  ASSERT_EQ(RunBounded(Quote(QUELLOR_PROGRAM) + " --help > " + Quote((dir.path / "help.txt").string()), 20), 0);
  EXPECT_NE(Slurp(dir.path / "help.txt").find("--screenshot-every"), std::string::npos);
  EXPECT_NE(RunBounded(Quote(QUELLOR_PROGRAM) + " --no-such-option 2>/dev/null", 20), 0);
}

TEST(ProgramSmoke, HeadlessRunWritesAScreenshotThatIsNotBlank) {
  TempDir dir;
  fs::path shot = dir.path / "out.png", log = dir.path / "log.txt";
  // Both display variables are removed, so a desktop session on the test machine cannot change
  // which video driver the run reports.
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY " + Quote(QUELLOR_PROGRAM) + " --headless --seconds 2 --screenshot " +
                    Quote(shot.string()) + " --data-dir " + Quote((dir.path / "data").string()) + " --log " +
                    Quote(log.string());
  ASSERT_EQ(RunBounded(cmd, 60), 0) << Slurp(log);
  EXPECT_GT(Colours(shot), 50u);
  std::string lines = Slurp(log);
  EXPECT_NE(lines.find("video offscreen"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Start-up: first frame drawn"), std::string::npos) << lines;
  // No server address configured: the embedded one answers on loopback, its database
  // in the data folder.
  EXPECT_NE(lines.find("Server: embedded at http://127.0.0.1:"), std::string::npos) << lines;
  EXPECT_TRUE(fs::exists(dir.path / "data" / "data" / "quellor-server.sqlite"));
}

// By default only warnings and the game's own notices reach standard error; --verbose
// adds the debug records, which the --log file always has.
TEST(ProgramSmoke, QuietByDefaultAndTheDebugRecordsWithVerbose) {
  for (const bool verbose : {false, true}) {
    TempDir dir;
    const fs::path err = dir.path / "stderr.txt", log = dir.path / "log.txt";
    std::string cmd = Quote(QUELLOR_PROGRAM) + " --frames 3 --data-dir " + Quote((dir.path / "data").string()) +
                      " --log " + Quote(log.string()) + (verbose ? " --verbose" : "") + " 2> " + Quote(err.string());
    ASSERT_EQ(RunBounded("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_AUDIODRIVER " + cmd, 60), 0) << Slurp(err);
    const std::string printed = Slurp(err);
    const auto lines = std::count(printed.begin(), printed.end(), '\n');
    EXPECT_NE(Slurp(log).find("Window: video"), std::string::npos);
    EXPECT_EQ(printed.find("Window: video") != std::string::npos, verbose) << printed;
    if (!verbose) {
      EXPECT_LE(lines, 4) << printed;
      EXPECT_EQ(printed.find("XDG_RUNTIME_DIR"), std::string::npos) << printed;
      EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
      // The one line about sound, whatever this machine has.
      EXPECT_NE(printed.find("quellor: Sound: "), std::string::npos) << printed;
    }
  }
}

// A game whose own server finds its database served already (here by this test) stops
// at once and says so, instead of running without levels.
TEST(ProgramSmoke, AGameWhoseDatabaseIsInUseRefusesToStart) {
  TempDir dir;
  std::string url, error;
  auto holder = quellor::server::StartEmbeddedServer((dir.path / "data" / "data").string(), &url, &error);
  ASSERT_TRUE(holder) << error;
  const fs::path err = dir.path / "stderr.txt";
  std::string cmd = Quote(QUELLOR_PROGRAM) + " --headless --frames 2 --data-dir " +
                    Quote((dir.path / "data").string()) + " 2> " + Quote(err.string());
  const int status = RunBounded(cmd, 60);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(Slurp(err).find("is in use by another Quellor server"), std::string::npos) << Slurp(err);
  holder->Stop();
}

TEST(ProgramSmoke, TitleAndGallerySceneRunHeadless) {
  for (const char* scene : {"Title", "gallery"}) {
    TempDir dir;
    fs::path log = dir.path / "log.txt";
    std::string cmd = Quote(QUELLOR_PROGRAM) + " --headless --frames 2 --scene " + scene +
                      " --server-url http://127.0.0.1:9/ --data-dir " + Quote((dir.path / "data").string()) +
                      " --log " + Quote(log.string());
    // An EXPECT and not an ASSERT, so the gallery is still tried when the title scene fails.
    EXPECT_EQ(RunBounded(cmd, 60), 0) << scene << ": " << Slurp(log);
  }
}

// The fixed step makes the count independent of the machine's speed: 20 frames of 0.05 s are one
// second, and a picture falls due every fifth frame.
TEST(ProgramSmoke, ScreenshotsEveryIntervalOfGameTime) {
  TempDir dir;
  std::string cmd = Quote(QUELLOR_PROGRAM) + " --headless --fixed-dt 0.05 --frames 20 --screenshot-every 0.25 " +
                    Quote((dir.path / "shots").string()) + " --server-url http://127.0.0.1:9/ --data-dir " +
                    Quote((dir.path / "data").string()) + " --log " + Quote((dir.path / "log.txt").string());
  ASSERT_EQ(RunBounded(cmd, 60), 0);
  // One second of game time: at 0, 0.25, 0.5, 0.75 (and 1.0 when the last frame reaches it).
  size_t count = 0;
  // The comparison adds 1 for a PNG and 0 for other entries.
  for (const auto& e : fs::directory_iterator(dir.path / "shots")) count += e.path().extension() == ".png";
  EXPECT_GE(count, 4u);
  EXPECT_LE(count, 5u);
}

// Starts Xvfb on a display it picks itself (-displayfd); stops it when done.
class Xvfb {
 public:
  // Xvfb writes its display number and a newline into the pipe once it is ready. Reading up to
  // that newline therefore both learns the number and waits for the server; false means that no
  // number came.
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x1000x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      // Reached only when execlp() fails. _exit() skips the exit handlers and buffered output
      // copied from the test process, and the closing pipe ends the parent's read.
      _exit(127);
    }
    // The parent must drop its own write end, or read() would wait for ever if Xvfb died without
    // writing.
    close(fds[1]);
    if (pid_ < 0) return false;
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // The number 99 becomes ":99", the form DISPLAY expects.
    display_ = number.empty() ? "" : ":" + number;
    return !display_.empty();
  }
  ~Xvfb() {
    // The pid is -1 before Start() and after a failed fork, and kill(-1) would signal every
    // process the user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Collects the child so that it does not stay behind as a zombie.
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

bool OnPath(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(ProgramSmoke, UnderXvfbTheGameOpensARealWindow) {
  if (!OnPath("xvfb-run") || !OnPath("Xvfb")) GTEST_SKIP() << "xvfb-run is not installed";
  Xvfb xvfb;
  ASSERT_TRUE(xvfb.Start());
  TempDir dir;
  fs::path shot = dir.path / "x11.png", log = dir.path / "log.txt";
  // The X and GL client libraries keep allocations until exit; not ours to check here.
  std::string cmd = "env DISPLAY=" + xvfb.Display() + " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 " +
                    Quote(QUELLOR_PROGRAM) + " --seconds 2 --screenshot " + Quote(shot.string()) +
                    " --data-dir " + Quote((dir.path / "data").string()) +
                    " --log " + Quote(log.string());
  ASSERT_EQ(RunBounded(cmd, 60), 0) << Slurp(log);
  std::string lines = Slurp(log);
  EXPECT_NE(lines.find("video x11"), std::string::npos) << lines;
  EXPECT_GT(Colours(shot), 50u);
}

}  // namespace
