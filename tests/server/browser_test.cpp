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
#include <string>
#include <vector>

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

  // Seconds from opened until the page drew its levels menu in full (0 when it did not
  // within a minute): the first thing it draws in full (a busy indicator on black before
  // it has some 70 colours; the menu, with its pictures and words, tens of thousands),
  // then three seconds more for the fader to lift.
  double WaitForMenu(std::chrono::steady_clock::time_point opened) {
    std::string error;
    double menu_seconds = 0;
    for (auto deadline = opened + seconds(60); menu_seconds == 0 && std::chrono::steady_clock::now() < deadline;) {
      // While the page is still being swapped in, there is nothing to take yet.
      const auto shot = browser_->Screenshot(&error);
      if (shot && Colours(*shot) >= 1000)
        menu_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
      else
        browser_->WaitForLog("(no such line)", std::chrono::milliseconds(100));  // the page's lines meanwhile
    }
    if (menu_seconds > 0) browser_->WaitForLog("(no such line)", seconds(3));
    return menu_seconds;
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

// Where the web build is: $QUELLOR_WEB_DIR, else the build's own output folder.
fs::path WebBuild() {
  const char* named = std::getenv("QUELLOR_WEB_DIR");
  return named && *named ? fs::path(named) : fs::path(QUELLOR_WEB_PAGE_DIR);
}

fs::path ScreenshotFolder() {
  const char* named = std::getenv("QUELLOR_SCREENSHOT_DIR");
  return named && *named ? fs::path(named) : fs::path(QUELLOR_BROWSER_SHOTS);
}

// What the page got, from its first script on, for the figures: each animation
// frame's time, and the time of each "cleared in" line the bot logs.
constexpr const char* kFrameCounter =
    "window.__quellorFrames = []; window.__quellorClears = [];"
    "(function count(t) { window.__quellorFrames.push(t); requestAnimationFrame(count); })(0);"
    "const quellorLog = console.log;"
    "console.log = function (...args) {"
    "  if (String(args[0]).includes('cleared in')) window.__quellorClears.push([performance.now(), String(args[0])]);"
    "  return quellorLog.apply(this, args);"
    "};";

// The figures, never asserted (they depend on the machine's load): the first paint,
// the frame rate over the whole run and in its slowest second, and while each level
// was played (the seconds its line gives, up to its line).
constexpr const char* kFigures = R"js((() => {
  const paint = performance.getEntriesByType('paint').find(e => e.name === 'first-contentful-paint');
  const frames = window.__quellorFrames.filter(t => t > 0);
  const between = (a, b) => frames.filter(t => t >= a && t < b).length;
  const first = frames[0], last = frames[frames.length - 1];
  let slowest = 1e9;
  for (let s = first; s + 1000 <= last; s += 250) slowest = Math.min(slowest, between(s, s + 1000));
  const plays = window.__quellorClears.map(([at, line]) => {
    const seconds = parseFloat(line.split('cleared in ')[1]);
    return { line: line, fps: between(at - seconds * 1000, at) / seconds };
  });
  return { first_paint_ms: paint ? Math.round(paint.startTime) : -1,
           fps: Math.round(10 * frames.length / ((last - first) / 1000)) / 10,
           slowest_second: slowest, plays: plays };
})())js";

// A number from the environment, or the default.
int Setting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

TEST_F(BrowserTest, TheGameDrawsItsMenusClearsALevelAndIsRanked) {
  const fs::path page = WebBuild();
  if (!fs::exists(page / "index.html"))
    GTEST_SKIP() << "no web build in " << page.string()
                 << " (./dev web builds it; ./dev web-test builds it and runs this test)";
  const std::string url = StartServer(page);
  // A laptop's window by default; QUELLOR_BROWSER_WIDTH and _HEIGHT for others, and
  // QUELLOR_BROWSER_LEVELS for a longer run (the figures).
  const int width = Setting("QUELLOR_BROWSER_WIDTH", 1280), height = Setting("QUELLOR_BROWSER_HEIGHT", 720);
  const int levels = Setting("QUELLOR_BROWSER_LEVELS", 1);
  ASSERT_TRUE(StartBrowser(width, height));
  std::string error;
  ASSERT_TRUE(browser_->Call("Emulation.setDeviceMetricsOverride",
                             {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}},
                             &error))
      << error;
  ASSERT_TRUE(browser_->Call("Page.addScriptToEvaluateOnNewDocument", {{"source", kFrameCounter}}, &error)) << error;
  // First the page alone, for the picture of its levels menu (with the bot it moves on
  // within a second).
  const auto opened = std::chrono::steady_clock::now();
  ASSERT_TRUE(browser_->Navigate(url + "/play/", &error)) << error;
  const double menu_seconds = WaitForMenu(opened);
  ASSERT_GT(menu_seconds, 0) << "the page drew nothing within 60 s:\n" << browser_->LogText();
  const auto menu = browser_->Screenshot(&error);
  ASSERT_TRUE(menu) << error;
  EXPECT_GE(Colours(*menu), 1000u);
  fs::create_directories(ScreenshotFolder());
  const fs::path shot_path =
      ScreenshotFolder() / ("browser-levels-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
  std::ofstream(shot_path, std::ios::binary) << *menu;
  std::cout << "browser test: the levels menu, " << Colours(*menu) << " colours: " << shot_path.string() << "\n";
  const auto first_paint = browser_->Evaluate(
      "(performance.getEntriesByType('paint').find(e => e.name === 'first-contentful-paint') || {startTime: -1})"
      ".startTime",
      &error);
  ASSERT_TRUE(first_paint) << error;

  // Then with the bot, which plays from the levels menu through the level grid.
  ASSERT_TRUE(browser_->Navigate(url + "/play/?autoplay=" + std::to_string(levels), &error)) << error;
  const std::string last = "autoplay: level " + std::to_string(levels) + " cleared in";
  ASSERT_TRUE(browser_->WaitForLog(last, seconds(120 + 30 * levels)))
      << "no \"" << last << "\" line:\n" << browser_->LogText();
  EXPECT_FALSE(Logged("exception:")) << browser_->LogText();
  EXPECT_FALSE(Logged("Content Security Policy")) << browser_->LogText();

  // The server ranks the player the page made: first of two, with the stars won.
  int checker = 0;
  const std::string session = [&] {
    TReq_Login req;
    req.Device_Id = "browser-test-checker";
    req.OS = "Android";
    auto ret = Send<TRet_Login>(server_->Port(), "", req);
    if (!ret || !ret->Session_Id || !ret->User_Data) return std::string();
    checker = ret->User_Data->Id;
    return *ret->Session_Id;
  }();
  ASSERT_FALSE(session.empty());
  const auto title = Send<TRet_Title_Data>(server_->Port(), session, TReq_Title_Data{});
  ASSERT_TRUE(title);
  // The checker and the page's player (two of them should the first visit's device
  // not have been stored before it was left).
  EXPECT_GE(title->Total_LeaderBoard_User_Count, 2);
  EXPECT_LE(title->Total_LeaderBoard_User_Count, 3);
  TReq_LeaderBoard_Data first;
  first.Idx = 0;
  const auto row = Send<TRet_LeaderBoard_Data>(server_->Port(), session, first);
  ASSERT_TRUE(row && row->Rank_Data && row->Rank_Data->User_Data);
  EXPECT_NE(row->Rank_Data->User_Data->Id, checker);
  EXPECT_GE(row->Rank_Data->Star, 1);
  EXPECT_GE(row->Rank_Data->Level, levels);

  const auto figures = browser_->Evaluate(kFigures, &error);
  ASSERT_TRUE(figures) << error;
  std::cout << "browser test: figures at " << width << "x" << height << ": first contentful paint "
            << *first_paint << " ms after the first navigation began (" << (*figures)["first_paint_ms"]
            << " ms in the second, revalidating); the menu drawn in full " << menu_seconds
            << " s after it was opened; " << (*figures)["fps"]
            << " animation frames/s over the run, slowest second " << (*figures)["slowest_second"] << "\n";
  for (const auto& play : (*figures)["plays"])
    std::cout << "browser test: " << play["line"].get<std::string>() << ": " << play["fps"] << " frames/s\n";
}

// Where the levels menu's Play button is drawn in a screenshot: the centre of its green
// face, in the screenshot's pixels, and how many pixels show it (none once it is gone).
struct Face {
  double x = 0, y = 0;
  size_t pixels = 0;
};

Face PlayButtonFace(const std::string& png) {
  const auto image = DecodePicture(png, 8192);
  Face face;
  if (!image) return face;
  double sum_x = 0, sum_y = 0;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const uint8_t* p = image->At(x, y);
      if (std::abs(p[0] - 46) <= 6 && std::abs(p[1] - 125) <= 6 && std::abs(p[2] - 50) <= 6) {
        sum_x += x, sum_y += y;
        ++face.pixels;
      }
    }
  if (face.pixels > 0) face.x = sum_x / face.pixels, face.y = sum_y / face.pixels;
  return face;
}

// The edges of a screenshot that are black from end to end: a picture letterboxed or
// pillarboxed in the window has two.
std::vector<std::string> BlackEdges(const std::string& png) {
  const auto image = DecodePicture(png, 8192);
  if (!image) return {"(no picture)"};
  auto black = [&](int x0, int y0, int dx, int dy, int n) {
    for (int i = 0; i < n; ++i) {
      const uint8_t* p = image->At(x0 + i * dx, y0 + i * dy);
      if (p[0] > 16 || p[1] > 16 || p[2] > 16) return false;
    }
    return true;
  };
  std::vector<std::string> edges;
  const int w = image->width, h = image->height;
  if (black(0, 0, 0, 1, h)) edges.push_back("left");
  if (black(w - 1, 0, 0, 1, h)) edges.push_back("right");
  if (black(0, 0, 1, 0, w)) edges.push_back("top");
  if (black(0, h - 1, 1, 0, w)) edges.push_back("bottom");
  return edges;
}

// The canvas's size on the page and its drawing buffer's, and the viewport's.
constexpr const char* kCanvasGeometry =
    "(() => { const c = document.getElementById('canvas'), r = c.getBoundingClientRect();"
    "  return { left: r.left, top: r.top, width: r.width, height: r.height, buffer_width: c.width,"
    "           buffer_height: c.height, view_width: innerWidth, view_height: innerHeight,"
    "           ratio: devicePixelRatio }; })()";

// The state of the page's sound output: "suspended" until the page may play, then
// "running"; "none" without one.
constexpr const char* kSoundState =
    "(Module.SDL2 && Module.SDL2.audioContext) ? Module.SDL2.audioContext.state : 'none'";

struct WindowChange {
  int width, height;          // the window the page opens in
  int new_width, new_height;  // and is then resized to
  double ratio;               // device pixels per CSS pixel
};

void PrintTo(const WindowChange& c, std::ostream* out) {
  *out << c.width << "x" << c.height << " to " << c.new_width << "x" << c.new_height << " at " << c.ratio << "x";
}

class BrowserWindowTest : public BrowserTest, public ::testing::WithParamInterface<WindowChange> {
 protected:
  bool SetViewport(int width, int height, double ratio) {
    std::string error;
    const bool set = browser_->Call("Emulation.setDeviceMetricsOverride",
                                    {{"width", width}, {"height", height}, {"deviceScaleFactor", ratio},
                                     {"mobile", false}},
                                    &error)
                         .has_value();
    EXPECT_TRUE(set) << error;
    return set;
  }

  // The canvas covers the viewport and draws at its device pixels.
  void ExpectCanvasFills(int width, int height, double ratio) {
    std::string error;
    const auto g = browser_->Evaluate(kCanvasGeometry, &error);
    ASSERT_TRUE(g) << error;
    SCOPED_TRACE(g->dump());
    EXPECT_EQ((*g)["view_width"], width);
    EXPECT_EQ((*g)["view_height"], height);
    EXPECT_EQ((*g)["left"], 0);
    EXPECT_EQ((*g)["top"], 0);
    EXPECT_EQ((*g)["width"], width);
    EXPECT_EQ((*g)["height"], height);
    EXPECT_EQ((*g)["buffer_width"], static_cast<int>(width * ratio));
    EXPECT_EQ((*g)["buffer_height"], static_cast<int>(height * ratio));
  }

  void Click(double x, double y) {
    std::string error;
    for (const char* type : {"mouseMoved", "mousePressed", "mouseReleased"})
      ASSERT_TRUE(browser_->Call("Input.dispatchMouseEvent",
                                 {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"clickCount", 1}},
                                 &error))
          << type << ": " << error;
  }
};

// Opened in one shape and resized to another, the page fills the window edge to edge,
// a click on the Play button where it is drawn presses it, and sound starts with it.
TEST_P(BrowserWindowTest, ThePageFillsTheWindowAndTapsLandWhereDrawn) {
  const WindowChange c = GetParam();
  const fs::path page = WebBuild();
  if (!fs::exists(page / "index.html")) GTEST_SKIP() << "no web build in " << page.string();
  const std::string url = StartServer(page);
  ASSERT_TRUE(StartBrowser(c.width, c.height));
  ASSERT_TRUE(SetViewport(c.width, c.height, c.ratio));
  std::string error;
  const auto opened = std::chrono::steady_clock::now();
  ASSERT_TRUE(browser_->Navigate(url + "/play/", &error)) << error;
  ASSERT_GT(WaitForMenu(opened), 0) << "the page drew nothing within 60 s:\n" << browser_->LogText();
  ExpectCanvasFills(c.width, c.height, c.ratio);

  ASSERT_TRUE(SetViewport(c.new_width, c.new_height, c.ratio));
  browser_->WaitForLog("(no such line)", seconds(2));  // a few frames at the new size
  ExpectCanvasFills(c.new_width, c.new_height, c.ratio);
  const auto resized = browser_->Screenshot(&error);
  ASSERT_TRUE(resized) << error;
  EXPECT_EQ(BlackEdges(*resized), std::vector<std::string>{});
  const Face play = PlayButtonFace(*resized);
  // The face is some 280 x 60 design points; at least a quarter of that at the smallest scale.
  ASSERT_GT(play.pixels, 2000u) << "no Play button on the resized page";

  const auto sound_before = browser_->Evaluate(kSoundState, &error).value_or("(unknown)");
  Click(play.x / c.ratio, play.y / c.ratio);
  browser_->WaitForLog("(no such line)", seconds(2));
  const auto after = browser_->Screenshot(&error);
  ASSERT_TRUE(after) << error;
  EXPECT_LT(PlayButtonFace(*after).pixels, play.pixels / 4) << "the Play button is still there after the click";
  const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + "-to-" +
                           std::to_string(c.new_width) + "x" + std::to_string(c.new_height) + ".png";
  Write(ScreenshotFolder() / ("browser-resized-" + name), *resized);
  Write(ScreenshotFolder() / ("browser-after-play-" + name), *after);
  // Sound starts on the first input (a page may not play before): the click resumed it.
  const auto sound = browser_->Evaluate(kSoundState, &error);
  ASSERT_TRUE(sound) << error;
  EXPECT_EQ(*sound, "running") << "sound before the click: " << sound_before;
  EXPECT_FALSE(Logged("exception:")) << browser_->LogText();
}

INSTANTIATE_TEST_SUITE_P(Shapes, BrowserWindowTest,
                         ::testing::Values(WindowChange{1280, 720, 450, 800, 1}, WindowChange{450, 800, 1280, 720, 2}),
                         [](const auto& info) {
                           const WindowChange& c = info.param;
                           return std::to_string(c.width) + "x" + std::to_string(c.height) + "To" +
                                  std::to_string(c.new_width) + "x" + std::to_string(c.new_height) + "At" +
                                  std::to_string(static_cast<int>(c.ratio)) + "x";
                         });

}  // namespace
}  // namespace quellor::server::testing
