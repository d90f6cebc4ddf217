// The link between the game and a real server broken on purpose by a proxy: the
// connection closed, a 500, garbage, a stall, the server killed and back after 5 s,
// and the server away across a quit and a new start. The game never crashes, the
// server ends up with the cleared levels, and no hint is paid twice.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "common/state_reset.h"
#include "engine/headless/harness.h"
#include "engine/protected_storage.h"
#include "net/client.h"
#include "net/event_args.h"
#include "net/net_glue.h"
#include "net/send_cmd.h"
#include "net/title_client.h"
#include "net/user.h"
#include "server/game_server.h"
#include "server/sqlite_storage.h"
#include "tests/app/fault_proxy.h"
#include "tests/headless_program.h"
#include "tests/server_process.h"

namespace {

namespace fs = std::filesystem;
using quellor::test::TFault_Proxy;
using Mode = TFault_Proxy::Mode;
using IDs = TEventArgs::IDs;

const char* Name(Mode mode) {
  switch (mode) {
    case Mode::Pass: return "pass";
    case Mode::Close: return "close";
    case Mode::Error500: return "500";
    case Mode::Garbage: return "garbage";
    case Mode::Stall: return "stall";
    case Mode::Kill: return "kill";
    case Mode::Down: return "down";
  }
  return "?";
}

// The services in this process, through the proxy, against a server in this process.
class HintFaults : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    quellor::ResetAllState();
    folder_ = quellor::test::Fresh_Temp_Dir("quellor-hint-faults");
    std::string url, error;
    server_ = quellor::server::StartEmbeddedServer(folder_.string(), &url, &error);
    ASSERT_TRUE(server_) << error;
    proxy_ = std::make_unique<TFault_Proxy>(server_->Port());
    auto glue = std::make_shared<TMemory_Net_Glue>();
    glue->Device = "HINTFAULTS01";
    TNet_Glue::Set_Current(glue);
    engine::HarnessOptions options;
    options.real_fonts = false;
    harness_ = std::make_unique<engine::Harness>(options);
    auto& settings = TSend_Cmd::Settings();
    settings.JSON_Server_Url = proxy_->Url();
    settings.Stall_Timeout_Seconds = 1;  // the proxy stalls 3 s
    settings.First_Retry_Wait_Seconds = 0.1;
    settings.Retry_Window_Seconds = 10;
    settings.Offline_Retry_Seconds = 0.5;
    proxy_->Set_Stall(std::chrono::seconds(3));
    TEventArgs::Add_OnEventArgs(&listener_, [this](const TEventArgs& e) { seen_.push_back(e.ID); });
    TTitle_Client::Instance();
  }
  void TearDown() override {
    harness_.reset();
    proxy_.reset();
    if (server_) server_->Stop();
    quellor::ResetAllState();
    TNet_Glue::Set_Current(nullptr);
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  int Count(IDs id) const { return static_cast<int>(std::count(seen_.begin(), seen_.end(), id)); }
  bool Until(IDs id, int count, double seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (Count(id) < count && std::chrono::steady_clock::now() < end) {
      harness_->Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return Count(id) >= count;
  }

  fs::path folder_;
  std::unique_ptr<quellor::server::GameServer> server_;
  std::unique_ptr<TFault_Proxy> proxy_;
  std::unique_ptr<engine::Harness> harness_;
  engine::Trackable listener_;
  std::vector<IDs> seen_;
};

TEST_P(HintFaults, AHintIsPaidOnceWhateverBreaks) {
  TClient::Instance().Req_Login();
  ASSERT_TRUE(Until(IDs::Ret_Login, 1));
  const int start = TUsers::Instance().Hints;
  ASSERT_GE(start, 10);
  proxy_->Fault(GetParam(), "TReq_Use_Hint");
  TTitle_Client::Instance().Req_Use_Hint(10);
  ASSERT_TRUE(Until(IDs::Ret_Use_Hint, 1)) << Name(GetParam());
  EXPECT_EQ(TUsers::Instance().Hints, start - 10);
  EXPECT_EQ(proxy_->Faults_Applied(), 1);
  EXPECT_GE(proxy_->Marked_Seen(), 2) << "sent again after the fault";
  // A reply the game could not use is a lost link for a moment; a passing failure is
  // only tried again.
  const bool announced = GetParam() == Mode::Error500 || GetParam() == Mode::Garbage;
  EXPECT_EQ(Count(IDs::Ret_Disconnect), announced ? 1 : 0);
  EXPECT_EQ(Count(IDs::Ret_Reconnect), announced ? 1 : 0);
  EXPECT_TRUE(TSend_Cmd::Is_Online());
  // The server's own balance, read by a new login.
  TClient::Instance().Req_Login();
  ASSERT_TRUE(Until(IDs::Ret_Login, 2));
  EXPECT_EQ(TUsers::Instance().Hints, start - 10);
}

INSTANTIATE_TEST_SUITE_P(Modes, HintFaults, ::testing::Values(Mode::Close, Mode::Error500, Mode::Garbage, Mode::Stall),
                         [](const auto& info) { return std::string(Name(info.param)) == "500" ? std::string("Error500") : std::string(Name(info.param)); });

// A session the server does not know: one new login, then the command again.
TEST_F(HintFaults, AForgottenSessionLogsInAgainOnceAndSendsAgain) {
  TClient::Instance().Req_Login();
  ASSERT_TRUE(Until(IDs::Ret_Login, 1));
  const int start = TUsers::Instance().Hints;
  TSend_Cmd::Session_Id() = "no-such-session";
  TTitle_Client::Instance().Req_Use_Hint(10);
  ASSERT_TRUE(Until(IDs::Ret_Use_Hint, 1));
  EXPECT_EQ(TUsers::Instance().Hints, start - 10);
  EXPECT_NE(TSend_Cmd::Session_Id(), "no-such-session");
  EXPECT_EQ(Count(IDs::Ret_Login), 1) << "the new login is the link's own";
  EXPECT_EQ(Count(IDs::Ret_Disconnect), 0);
}

using quellor::test::ServerProcess;

std::string Slurp(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The levels the server holds as cleared by the player of that data folder.
int Cleared_Levels(const fs::path& server_dir, const fs::path& game_dir) {
  engine::FileProtectedStorage secrets(game_dir / "data" / "protected" / "secrets.json");
  const auto device = secrets.Get("Device_Id");
  if (!device) return -1;
  quellor::server::SqliteSettings settings;
  settings.path = (server_dir / "quellor-server.sqlite").string();
  std::string error;
  auto storage = quellor::server::SqliteStorage::Open(settings, &error);
  if (!storage) return -1;
  int cleared = -1;
  storage->Read([&](quellor::server::StorageTx& tx) {
    const auto player = tx.FindPlayerByDevice(*device);
    if (!player) return;
    cleared = 0;
    for (const auto& page : tx.ClearedPerPage(*player, 1000)) cleared += page.cleared;
  });
  return cleared;
}

// The place (from 0) of that data folder's player in the server's level ranking.
int64_t Ranking_Place(const fs::path& server_dir, const fs::path& game_dir) {
  engine::FileProtectedStorage secrets(game_dir / "data" / "protected" / "secrets.json");
  const auto device = secrets.Get("Device_Id");
  quellor::server::SqliteSettings settings;
  settings.path = (server_dir / "quellor-server.sqlite").string();
  std::string error;
  auto storage = quellor::server::SqliteStorage::Open(settings, &error);
  if (!storage || !device) return -1;
  int64_t place = -1;
  storage->Read([&](quellor::server::StorageTx& tx) {
    const auto id = tx.FindPlayerByDevice(*device);
    const auto player = id ? tx.FindPlayer(*id) : std::nullopt;
    if (player && player->level_top > 0) place = tx.LevelRankPosition(*player);
  });
  return place;
}

int Outbox_Files(const fs::path& game_dir) {
  int n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator(game_dir / "data" / "outbox", ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    ++n;
  return n;
}

// The game program through the proxy; its output and exit status.
// Unpaced unless paced: then game time is wall time, for a run that quits after a
// while of real waiting.
std::pair<std::string, int> Play(const fs::path& game_dir, const std::string& server_url, const std::string& more,
                                 bool paced = false, int timeout_s = 150) {
  fs::create_directories(game_dir);  // for the log file
  return quellor::test::Run_Program(
      std::string(QUELLOR_PROGRAM) + (paced ? " --headless" : " --headless --fixed-dt 0.0333333") +
          " --autoplay-pace 0.2 --server-url " +
          server_url + " --setting Server_Stall_Timeout=2 --setting Server_Retry_Window=8 --data-dir '" +
          game_dir.string() + "' --log '" + (game_dir / "log.txt").string() + "' " + more + " 2>&1",
      timeout_s);
}

class ResultFaults : public ::testing::TestWithParam<Mode> {};

// The first submission of a cleared level meets the fault; the game goes on and
// the level is the server's.
TEST_P(ResultFaults, TheClearedLevelReachesTheServer) {
  const fs::path root = quellor::test::Fresh_Temp_Dir("quellor-result-faults");
  ServerProcess server;
  ASSERT_TRUE(server.Start((root / "server").string()));
  TFault_Proxy proxy(server.Port());
  proxy.Set_Stall(std::chrono::seconds(6));  // beyond the game's stall time-out of 2 s
  std::thread restart;
  proxy.On_Kill = [&] {
    server.Signal(SIGKILL);
    restart = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::seconds(5));
      if (server.Start((root / "server").string())) proxy.Set_Upstream(server.Port());
    });
  };
  proxy.Fault(GetParam(), "TReq_Update_LeaderBoard");
  const auto [out, status] = Play(root / "game", proxy.Url(), "--autoplay 2");
  if (restart.joinable()) restart.join();
  EXPECT_EQ(status, 0) << out << Slurp(root / "game" / "log.txt");
  EXPECT_EQ(proxy.Faults_Applied(), 1);
  server.Signal(SIGTERM);
  EXPECT_EQ(Cleared_Levels(root / "server", root / "game"), 2) << Slurp(root / "game" / "log.txt");
  EXPECT_EQ(Outbox_Files(root / "game"), 0);
  std::error_code ec;
  fs::remove_all(root, ec);
}

INSTANTIATE_TEST_SUITE_P(Modes, ResultFaults,
                         ::testing::Values(Mode::Close, Mode::Error500, Mode::Garbage, Mode::Stall, Mode::Kill),
                         [](const auto& info) { return std::string(Name(info.param)) == "500" ? std::string("Error500") : std::string(Name(info.param)); });

// The server away when the level is submitted, the game quit while it is away and
// started again before it is back: the level is sent by the new start.
TEST(ResultOutage, AServerAwayAcrossAQuitAndANewStartLosesNoLevel) {
  const fs::path root = quellor::test::Fresh_Temp_Dir("quellor-result-outage");
  ServerProcess server;
  ASSERT_TRUE(server.Start((root / "server").string()));
  TFault_Proxy proxy(server.Port());
  proxy.Fault(Mode::Down, "TReq_Update_LeaderBoard");
  const auto down_since = std::chrono::steady_clock::now();
  // The first run ends (quits) a while after its level, once the link counted as lost
  // (8 s of retries): the level is still to send.
  const auto [first, first_status] = Play(root / "game", proxy.Url(), "--autoplay 1 --seconds 40", true);
  EXPECT_EQ(proxy.Faults_Applied(), 1) << first;
  EXPECT_EQ(Outbox_Files(root / "game"), 1) << first << Slurp(root / "game" / "log.txt");
  EXPECT_NE(Slurp(root / "game" / "log.txt").find("Link: lost"), std::string::npos) << Slurp(root / "game" / "log.txt");
  // The second starts while the server is still away, and finds it back later.
  std::thread back([&] {
    std::this_thread::sleep_until(std::max(down_since + std::chrono::seconds(20),
                                           std::chrono::steady_clock::now() + std::chrono::seconds(6)));
    proxy.Up();
  });
  const auto [second, second_status] = Play(root / "game", proxy.Url(), "--autoplay 1");
  back.join();
  EXPECT_EQ(second_status, 0) << second << Slurp(root / "game" / "log.txt");
  server.Signal(SIGTERM);
  EXPECT_GE(Cleared_Levels(root / "server", root / "game"), 1);
  EXPECT_EQ(Outbox_Files(root / "game"), 0);
  std::error_code ec;
  fs::remove_all(root, ec);
}

// A server of one's own on the LAN (here 127.0.0.2) with a fresh self-signed
// certificate: a game given the certificate plays and is ranked; one without it is
// told which certificate problem stops it.
TEST(LanServer, WithItsCertificateTheGamePlaysWithoutItTheProblemIsNamed) {
  const fs::path root = quellor::test::Fresh_Temp_Dir("quellor-lan");
  const auto [made, made_status] = quellor::test::Run_Program(
      std::string(QUELLOR_SERVER_BIN) + " make-cert 127.0.0.2 '" + root.string() + "'", 30);
  ASSERT_EQ(made_status, 0) << made;
  const fs::path cert = root / "quellor-127.0.0.2.crt", key = root / "quellor-127.0.0.2.key";
  EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  ServerProcess server;
  server.listen = "127.0.0.2:0";
  ASSERT_TRUE(server.Start((root / "server").string(), 0, {"--tls-cert", cert.string(), "--tls-key", key.string()}));
  ASSERT_EQ(server.Url().rfind("https://127.0.0.2:", 0), 0u) << server.Url();

  const auto [out, status] = Play(root / "friend", server.Url(), "--autoplay 1 --server-ca '" + cert.string() + "'");
  EXPECT_EQ(status, 0) << out << Slurp(root / "friend" / "log.txt");

  // Without the certificate: the link is lost at once (no retry helps) and the
  // message names the server and the problem.
  const auto [bare, bare_status] =
      Play(root / "stranger", server.Url(), "--seconds 3 --screenshot '" + (root / "stranger.png").string() + "'", true);
  const std::string log = Slurp(root / "stranger" / "log.txt");
  EXPECT_NE(log.find("Error:TLS: "), std::string::npos) << log;
  EXPECT_NE(log.find("certificate"), std::string::npos) << log;
  EXPECT_NE(log.find("Link: lost"), std::string::npos) << log;

  server.Signal(SIGTERM);
  EXPECT_EQ(Ranking_Place(root / "server", root / "friend"), 0);
  EXPECT_EQ(Ranking_Place(root / "server", root / "stranger"), -1);
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
