// One player per install, one game per data folder: the program itself on data
// folders of the test's own, against one server.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "engine/protected_storage.h"
#include "server/game_server.h"
#include "server/sqlite_storage.h"
#include "tests/headless_program.h"

namespace {

namespace fs = std::filesystem;
using quellor::test::Fresh_Temp_Dir;
using quellor::test::Run_Program;

// Builds a shell command line. The paths stand in single quotes so that blanks in them survive,
// while more is appended as it is, which lets a caller add options as well as redirections.
std::string Game(const fs::path& data, const std::string& more) {
  return std::string(QUELLOR_PROGRAM) + " --headless --data-dir '" + data.string() + "' --log '" +
         (data / "log.txt").string() + "' " + more;
}

// A file that does not exist yet reads as empty, which the wait for the log line below relies on.
std::string Slurp(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Players in the server's database.
int64_t Players(const fs::path& server_dir) {
  quellor::server::SqliteSettings settings;
  settings.path = (server_dir / "quellor-server.sqlite").string();
  std::string error;
  auto storage = quellor::server::SqliteStorage::Open(settings, &error);
  // -1 cannot be mistaken for a count, so a database that does not open fails the comparison.
  if (!storage) return -1;
  int64_t count = -1;
  storage->Read([&](quellor::server::StorageTx& tx) { count = tx.PlayerCount(); });
  return count;
}

TEST(Install, TwoDataFoldersAreTwoPlayersAndEachKeepsItsOwn) {
  const fs::path root = Fresh_Temp_Dir("quellor-install");
  std::string url, error;
  auto server = quellor::server::StartEmbeddedServer((root / "server").string(), &url, &error);
  ASSERT_TRUE(server) << error;
  // Each run logs in and fetches the title data; A starts twice.
  for (const char* folder : {"a", "b", "a"}) {
    const auto [out, status] = Run_Program(Game(root / folder, "--fixed-dt 0.0333333 --seconds 3 --server-url " + url), 60);
    EXPECT_EQ(status, 0) << out << Slurp(root / folder / "log.txt");
  }
  // Players opens the same database file, so the server has to let go of it first.
  server->Stop();
  server.reset();
  // Three starts but two players: the second start of A has to come back as the player of the
  // first.
  EXPECT_EQ(Players(root / "server"), 2);
  std::set<std::string> ids;
  for (const char* folder : {"a", "b"}) {
    engine::FileProtectedStorage secrets(root / folder / "data" / "protected" / "secrets.json");
    const auto id = secrets.Get("Device_Id");
    ASSERT_TRUE(id) << folder;
    EXPECT_EQ(id->size(), 32u);
    // The set merges equal ids, so a size of 2 below means that the folders' ids differ.
    ids.insert(*id);
  }
  EXPECT_EQ(ids.size(), 2u);
  std::error_code ec;
  fs::remove_all(root, ec);
}

TEST(Install, ASecondStartOnTheSameDataFolderIsRefusedInOneLine) {
  const fs::path data = Fresh_Temp_Dir("quellor-lock");
  // Without --fixed-dt the 6 seconds are real time, which keeps this game running while the second
  // one tries to start.
  std::thread first([&] { Run_Program(Game(data, "--seconds 6") + " 2>/dev/null", 60); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The log line shows that the first game is well into its start; the deadline keeps a failed
  // start from hanging the test.
  while (Slurp(data / "log.txt").find("Server: embedded") == std::string::npos &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto [out, status] = Run_Program(Game(data, "--frames 1") + " 2>&1", 30);
  // Joined before the third start, which needs the first game to be gone.
  first.join();
  EXPECT_EQ(status, 1);
  // Compared whole, with standard error folded in, so any further line of output fails too.
  EXPECT_EQ(out, "quellor: another game is already running on the data folder " + (data / "data").string() + "\n");
  // Once the first has ended, the folder is free again.
  const auto [again, again_status] = Run_Program(Game(data, "--frames 1") + " 2>&1", 30);
  EXPECT_EQ(again_status, 0) << again;
  std::error_code ec;
  fs::remove_all(data, ec);
}

}  // namespace
