// The whole game through the menus, end to end: the headless program on a fresh data
// folder plays five levels by itself from the title (--autoplay 5), and the server's
// level ranking then holds the player with those five levels, read back through the
// protocol by another player.

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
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

std::pair<std::string, int> Run_Program(const std::string& command) {
  std::string out;
  FILE* pipe = popen(("timeout -k 2 200 " + command).c_str(), "r");
  if (!pipe) return {"", -1};
  std::array<char, 512> chunk{};
  while (fgets(chunk.data(), chunk.size(), pipe)) out += chunk.data();
  const int status = pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(MenusAutoplay, FiveLevelsThroughTheMenusAndTheRankingHoldsThem) {
  std::string pattern = (fs::temp_directory_path() / "quellor-menus-autoplay-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  const auto [out, status] =
      Run_Program(std::string(QUELLOR_PROGRAM) + " --headless --fixed-dt 0.0333333 --autoplay 5 --autoplay-pace 0.3" +
                  " --data-dir '" + dir.string() + "' --log '" + (dir / "log.txt").string() + "'");
  EXPECT_EQ(status, 0) << out;
  const std::regex line(R"(autoplay: level (\d+) cleared in [0-9.]+ s, [0-3] stars, \d+ pairs)");
  std::set<int> levels;
  for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) levels.insert(std::stoi((*it)[1]));
  EXPECT_EQ(levels, (std::set<int>{1, 2, 3, 4, 5})) << out;

  std::string url, error;
  auto server = quellor::server::StartEmbeddedServer((dir / "data").string(), &url, &error);
  ASSERT_TRUE(server) << error;
  auto glue = std::make_shared<TMemory_Net_Glue>();
  glue->Device = "READER000001";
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
  ASSERT_EQ(row->Flag, kRow_Filled);
  // The autoplayer leads: its highest cleared level is 5, with a star or more for each.
  EXPECT_EQ(row->Level, 5);
  EXPECT_GE(row->Star, 5);
  EXPECT_GT(row->Play_Time, 0);
  server->Stop();
  TNet_Glue::Set_Current(nullptr);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
