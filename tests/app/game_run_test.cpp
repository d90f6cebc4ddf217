// RunGame in this process: the deployment settings reach the link and the advert glue.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/game_app.h"
#include "base/helper_ads.h"
#include "net/send_cmd.h"

namespace quellor::app {
namespace {

// A server address on this machine that refuses every connection at once: a port
// held bound, never listening, for as long as the test runs.
class RefusingAddress {
 public:
  // The zeroed sin_port lets the system choose a free port, which getsockname then reads back for
  // the address. If any step fails the address stays empty, and SetUp checks for that.
  RefusingAddress() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      url_ = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
  }
  ~RefusingAddress() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time, and could release the port while the
  // other object still gives out its address.
  RefusingAddress(const RefusingAddress&) = delete;
  RefusingAddress& operator=(const RefusingAddress&) = delete;
  const std::string& Url() const { return url_; }

 private:
  int fd_ = -1;
  std::string url_;
};

class GameRun : public ::testing::Test {
 protected:
  // An ASSERT cannot end a constructor's test cleanly, so the held port is checked here. Each test
  // gets its own new folder for data and log, so no run sees files left by another.
  void SetUp() override {
    ASSERT_FALSE(server_.Url().empty()) << "no port on 127.0.0.1 could be held";
    std::string pattern = (std::filesystem::temp_directory_path() / "quellor-run-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    options_.headless = true;
    options_.frames = 2;
    options_.fixed_dt = 0.05f;
    options_.data_dir = (folder_ / "data").string();
    options_.log_file = (folder_ / "log.txt").string();
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  // As a fixture member it is made anew for each test and outlives TearDown, so the port stays
  // held through every RunGame call.
  RefusingAddress server_;  // a configured server that never answers, on this machine
  std::filesystem::path folder_;
  AppOptions options_;
};

TEST_F(GameRun, AConfiguredServerIsUsedAsItStands) {
  options_.server_url = server_.Url();
  options_.settings = {{"Ad_Banner_Id", "banner-1"}, {"Ad_Rewarded_Id", "reward-1"}};
  RunReport report;
  ASSERT_EQ(RunGame(options_, std::chrono::steady_clock::now(), &report), 0);
  EXPECT_EQ(report.frames, 2);
  EXPECT_GE(report.first_frame_ms, 0);
  EXPECT_EQ(report.server_url, server_.Url());
  EXPECT_EQ(TSend_Cmd::Settings().JSON_Server_Url, server_.Url());
  EXPECT_EQ(TSend_Cmd::JSON_Server_Url(), server_.Url());
  EXPECT_EQ(THelper::Ad_Settings.banner_unit_id, "banner-1");
  EXPECT_EQ(THelper::Ad_Settings.rewarded_unit_id, "reward-1");
}

// The configured address stays empty while the one in use is the embedded server's. Its port is
// not known beforehand, so only the front of the address is compared, and the link must then agree
// with the report.
TEST_F(GameRun, WithoutAServerAddressTheEmbeddedServerIsTheLinksTarget) {
  options_.server_url = "";
  RunReport report;
  ASSERT_EQ(RunGame(options_, std::chrono::steady_clock::now(), &report), 0);
  EXPECT_TRUE(report.server_url.starts_with("http://127.0.0.1:")) << report.server_url;
  EXPECT_TRUE(TSend_Cmd::Settings().JSON_Server_Url.empty());
  EXPECT_EQ(TSend_Cmd::JSON_Server_Url(), report.server_url);
  // The first "data" is the data_dir set in SetUp; the second is a folder made inside it.
  EXPECT_TRUE(std::filesystem::exists(folder_ / "data" / "data" / "quellor-server.sqlite"));
}

TEST_F(GameRun, AScreenshotThatCannotBeWrittenFailsTheRun) {
  options_.server_url = server_.Url();
  options_.screenshot = (folder_ / "not-a-folder").string() + "/shot.png";
  // A regular file in the place of the parent folder makes the path unusable even for a privileged
  // user, which removing write permission would not. The temporary stream closes at the end of
  // this statement, so the file is there before the run starts.
  std::ofstream(folder_ / "not-a-folder") << "a file where the folder should be";
  EXPECT_EQ(RunGame(options_, std::chrono::steady_clock::now()), 1);
  options_.screenshot = (folder_ / "shot.png").string();
  EXPECT_EQ(RunGame(options_, std::chrono::steady_clock::now()), 0);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "shot.png"));
}

TEST_F(GameRun, AMissingSceneOrSettingsFileFailsTheRun) {
  options_.scene = "No_Such_Scene";
  EXPECT_NE(RunGame(options_, std::chrono::steady_clock::now()), 0);
  // The scene is set to a loadable one again, so that the second failure comes from the settings
  // file alone.
  options_.scene = "gallery";
  options_.settings_file = (folder_ / "missing.ini").string();
  EXPECT_NE(RunGame(options_, std::chrono::steady_clock::now()), 0);
}

}  // namespace
}  // namespace quellor::app
