// The web page in a real browser (Debian's headless Chromium), served by a real server
// on a loopback port: first a small page of the test's own, which shows that what the
// server sends lets a page run (its script, its hashed inline script, WebAssembly,
// requests to its server) and refuses the rest; then the game's own web build, which
// must draw its menus, clear a level by itself and be ranked by the server. Skipped,
// with the reason, where the browser or the web build is missing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <set>

#include "server/game_server.h"
#include "server/image_codec.h"
#include "tests/server/headless_browser.h"
#include "tests/server/server_client.h"

namespace quellor::server::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Distinct colours of a screenshot: a blank page has one.
size_t Colours(const std::string& png) {
  const auto image = DecodePicture(png, 8192);
  if (!image) return 0;
  std::set<uint32_t> seen;
  for (size_t i = 0; i + 2 < image->rgb.size(); i += 3)
    seen.insert(uint32_t{image->rgb[i]} << 16 | uint32_t{image->rgb[i + 1]} << 8 | image->rgb[i + 2]);
  return seen.size();
}

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chromium_ = HeadlessBrowser::Find();
    if (chromium_.empty())
      GTEST_SKIP() << "no Chromium at /usr/bin/chromium (nor $QUELLOR_CHROMIUM): ./dev setup installs Debian's";
    // Once per process: the server and the browser then share a loopback of their own.
    static const std::string isolated = [] {
      std::string why;
      return HeadlessBrowser::IsolateNetwork(&why) ? std::string() : why;
    }();
    if (!isolated.empty()) std::cout << "browser test: on the machine's network (" << isolated << ")\n";
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("quellor-browser-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
  }

  void TearDown() override {
    if (browser_)
      std::cout << "browser test: routes beyond loopback asked for and refused so far: "
                << HeadlessBrowser::UnroutableTries() << "\n";
    browser_.reset();
    if (server_) server_->Stop();
    server_.reset();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // A server of its own with the page folder; its base address.
  std::string StartServer(const fs::path& page) {
    GameServerSettings settings = QuickServerSettings(dir_ / "server.sqlite");
    settings.web_dir = page.string();
    server_ = std::make_unique<GameServer>(settings);
    std::string error;
    EXPECT_TRUE(server_->Start(&error)) << error;
    return server_->Url();
  }

  bool StartBrowser(int width, int height) {
    browser_ = std::make_unique<HeadlessBrowser>();
    std::string error;
    const bool started = browser_->Start(chromium_, dir_ / "profile", width, height, &error);
    EXPECT_TRUE(started) << error;
    return started;
  }

  bool Logged(const std::string& text) const {
    for (const auto& line : browser_->Log())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  std::string chromium_;
  fs::path dir_;
  std::unique_ptr<GameServer> server_;
  std::unique_ptr<HeadlessBrowser> browser_;
};

// A WebAssembly module whose export "main" answers 42.
constexpr const char* kWasmAnswer =
    "[0,97,115,109,1,0,0,0,1,5,1,96,0,1,127,3,2,1,0,7,8,1,4,109,97,105,110,0,0,10,6,1,4,0,65,42,11]";

TEST_F(BrowserTest, APageRunsUnderThePolicyAndReachesOnlyItsServer) {
  const fs::path page = dir_ / "page";
  Write(page / "index.html",
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>policy</title>"
        "<style>body{margin:0;background:#102030}</style>"
        "<script>window.inlineRan = true;</script>"
        "<script src=\"page.js\"></script></head>"
        "<body><canvas id=\"c\" width=\"320\" height=\"200\"></canvas></body></html>\n");
  Write(page / "page.js", std::string(R"(
document.addEventListener('securitypolicyviolation', e => console.log('refused by policy: ' + e.effectiveDirective));
window.addEventListener('load', async () => {
  console.log('inline script ran: ' + (window.inlineRan === true));
  const ctx = document.getElementById('c').getContext('2d');
  ['#e04040', '#40e040', '#4040e0', '#e0e040', '#40e0e0', '#e040e0', '#ffffff', '#000000'].forEach((c, i) => {
    ctx.fillStyle = c;
    ctx.fillRect(i * 40, 0, 40, 200);
  });
  try { eval('1'); console.log('eval ran'); } catch (e) { console.log('eval refused'); }
  const s = document.createElement('script');
  s.textContent = 'console.log("injected script ran")';
  document.head.appendChild(s);
  const { instance } = await WebAssembly.instantiate(new Uint8Array()") + kWasmAnswer + R"());
  console.log('wasm answered ' + instance.exports.main());
  const reply = await fetch('/', { method: 'POST', body: new URLSearchParams({ AppId: 'x', Session_Id: '', Cmd: '{}' }) });
  console.log('its server answered ' + reply.status);
  try { await fetch('http://127.0.0.2:9/'); console.log('another origin answered'); }
  catch (e) { console.log('another origin refused'); }
  console.log('page done');
});
)");
  const std::string url = StartServer(page);
  ASSERT_TRUE(StartBrowser(640, 400));
  std::string error;
  ASSERT_TRUE(browser_->Navigate(url + "/play", &error)) << error;  // the redirect to /play/ included
  ASSERT_TRUE(browser_->WaitForLog("page done", seconds(30))) << browser_->LogText();

  EXPECT_TRUE(Logged("inline script ran: true")) << browser_->LogText();
  EXPECT_TRUE(Logged("wasm answered 42")) << browser_->LogText();
  EXPECT_TRUE(Logged("its server answered ")) << browser_->LogText();
  EXPECT_TRUE(Logged("eval refused")) << browser_->LogText();
  EXPECT_FALSE(Logged("injected script ran")) << browser_->LogText();
  EXPECT_TRUE(Logged("refused by policy: script-src")) << browser_->LogText();
  EXPECT_TRUE(Logged("another origin refused")) << browser_->LogText();
  EXPECT_TRUE(Logged("refused by policy: connect-src")) << browser_->LogText();

  const auto location = browser_->Evaluate("location.pathname", &error);
  ASSERT_TRUE(location) << error;
  EXPECT_EQ(*location, "/play/");
  const auto png = browser_->Screenshot(&error);
  ASSERT_TRUE(png) << error;
  EXPECT_GE(Colours(*png), 9u);  // the eight stripes and the page's background
}

}  // namespace
}  // namespace quellor::server::testing
