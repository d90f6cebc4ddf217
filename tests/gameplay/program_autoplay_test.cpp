// The whole game end to end: the headless program with its embedded server plays
// level 7 by itself (--play-level 7 --autoplay), and the server has ranked the play,
// read back through the protocol by another player.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/harness.h"
#include "net/client.h"
#include "net/event_args.h"
#include "net/leaderboard_datas.h"
#include "net/net_glue.h"
#include "net/send_cmd.h"
#include "net/title_client.h"
#include "server/game_server.h"

namespace {

namespace fs = std::filesystem;

// Runs a command, bounded; its standard output and exit status.
std::pair<std::string, int> Run_Program(const std::string& command) {
  std::string out;
  FILE* pipe = popen(("timeout -k 2 120 " + command).c_str(), "r");
  if (!pipe) return {"", -1};
  std::array<char, 512> chunk{};
  while (fgets(chunk.data(), chunk.size(), pipe)) out += chunk.data();
  const int status = pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(ProgramAutoplay, ClearsLevel7AndTheServerRanksIt) {
  std::string pattern = (fs::temp_directory_path() / "quellor-autoplay-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const auto [out, status] = Run_Program(std::string(QUELLOR_PROGRAM) + " --headless --fixed-dt 0.0333333 --data-dir '" +
                                 dir.string() + "' --play-level 7 --autoplay --log '" + (dir / "log.txt").string() + "'");
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("autoplay: level 7 cleared in "), std::string::npos) << out;
  EXPECT_NE(out.find(" 3 stars, 4 pairs"), std::string::npos) << out;

  // The same database, served again; a second player reads the level ranking.
  std::string url, error;
  auto server = quellor::server::StartEmbeddedServer((dir / "data").string(), &url, &error);
  ASSERT_TRUE(server) << error;
  auto glue = std::make_shared<TMemory_Net_Glue>();
  glue->Device = "0A0B0C0D0E0F";
  TNet_Glue::Set_Current(glue);
  TSend_Cmd::Settings().Embedded_Server_Url = url;
  engine::HarnessOptions options;
  options.real_fonts = false;
  engine::Harness h(options);
  std::vector<TEventArgs::IDs> seen;
  engine::GameObject& owner = h.Scene().CreateObject("Listener");
  TEventArgs::Add_OnEventArgs(&owner, [&](const TEventArgs& e) { seen.push_back(e.ID); });
  auto wait_for = [&](TEventArgs::IDs id) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::find(seen.begin(), seen.end(), id) == seen.end() && std::chrono::steady_clock::now() < deadline) {
      h.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::find(seen.begin(), seen.end(), id) != seen.end();
  };
  TTitle_Client::Instance();
  TClient::Instance().Req_Login();
  ASSERT_TRUE(wait_for(TEventArgs::IDs::Ret_Login));
  TTitle_Client::Instance().Req_Title_Data();
  ASSERT_TRUE(wait_for(TEventArgs::IDs::Ret_Title_Data));
  EXPECT_EQ(TLeaderBoard_Datas::Instance().Total_CC(), 2);
  TTitle_Client::Instance().Req_LeaderBoard_Data(0);
  ASSERT_TRUE(wait_for(TEventArgs::IDs::Ret_LeaderBoard_Data));
  const auto row = TLeaderBoard_Datas::Instance().Get_By_Idx(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Star, 3);
  EXPECT_EQ(row->Level, 7);
  EXPECT_GT(row->Play_Time, 0);
  TNet_Glue::Set_Current(nullptr);
  server->Stop();
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
