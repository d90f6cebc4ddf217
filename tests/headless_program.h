// The real program run headless by the end-to-end suites, and a second player who reads
// back through the protocol what its embedded server stored.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/headless/harness.h"
#include "net/client.h"
#include "net/event_args.h"
#include "net/leaderboard_datas.h"
#include "net/net_glue.h"
#include "net/send_cmd.h"
#include "net/title_client.h"
#include "server/game_server.h"

namespace quellor::test {

// Runs a command, killed after timeout_s seconds; its standard output and exit status.
inline std::pair<std::string, int> Run_Program(const std::string& command, int timeout_s) {
  std::string out;
  FILE* pipe = popen(("timeout -k 2 " + std::to_string(timeout_s) + " " + command).c_str(), "r");
  if (!pipe) return {"", -1};
  std::array<char, 512> chunk{};
  while (fgets(chunk.data(), chunk.size(), pipe)) out += chunk.data();
  const int status = pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// A new empty folder under the temporary one, named prefix-XXXXXX.
inline std::filesystem::path Fresh_Temp_Dir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  return mkdtemp(pattern.data());
}

// Serves a data folder again and, as another player on its own device, signs in and
// reads the first page of the level ranking into TLeaderBoard_Datas. Call Read under
// ASSERT_NO_FATAL_FAILURE.
class Ranking_Reader {
 public:
  Ranking_Reader() = default;
  Ranking_Reader(const Ranking_Reader&) = delete;
  Ranking_Reader& operator=(const Ranking_Reader&) = delete;
  ~Ranking_Reader() {
    if (server_) server_->Stop();
    TNet_Glue::Set_Current(nullptr);
  }

  void Read(const std::filesystem::path& data_dir, const std::string& device) {
    std::string url, error;
    server_ = quellor::server::StartEmbeddedServer(data_dir.string(), &url, &error);
    ASSERT_TRUE(server_) << error;
    auto glue = std::make_shared<TMemory_Net_Glue>();
    glue->Device = device;
    TNet_Glue::Set_Current(glue);
    TSend_Cmd::Settings().Embedded_Server_Url = url;
    engine::HarnessOptions options;
    options.real_fonts = false;
    harness_ = std::make_unique<engine::Harness>(options);
    engine::GameObject& owner = harness_->Scene().CreateObject("Listener");
    TEventArgs::Add_OnEventArgs(&owner, [this](const TEventArgs& e) { seen_.push_back(e.ID); });
    TTitle_Client::Instance();
    TClient::Instance().Req_Login();
    ASSERT_TRUE(Wait_For(TEventArgs::IDs::Ret_Login));
    TTitle_Client::Instance().Req_Title_Data();
    ASSERT_TRUE(Wait_For(TEventArgs::IDs::Ret_Title_Data));
    EXPECT_EQ(TLeaderBoard_Datas::Instance().Total_CC(), 2);
    TTitle_Client::Instance().Req_LeaderBoard_Data(0);
    ASSERT_TRUE(Wait_For(TEventArgs::IDs::Ret_LeaderBoard_Data));
  }

 private:
  bool Seen(TEventArgs::IDs id) const { return std::find(seen_.begin(), seen_.end(), id) != seen_.end(); }

  bool Wait_For(TEventArgs::IDs id) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Seen(id) && std::chrono::steady_clock::now() < deadline) {
      harness_->Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return Seen(id);
  }

  std::unique_ptr<quellor::server::GameServer> server_;
  std::unique_ptr<engine::Harness> harness_;
  std::vector<TEventArgs::IDs> seen_;
};

}  // namespace quellor::test
