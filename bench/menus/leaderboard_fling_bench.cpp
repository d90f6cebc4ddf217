// The level ranking of 100 000 players flung through with the offscreen software
// renderer at the default 450 x 800 window: frames per second of the whole frame
// (engine step, drawing, present) while the list moves three rows a frame and its rows
// are fetched from the embedded server; and how often a row was asked for and how
// many requests were in flight at most.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "app/game_behaviours.h"
#include "common/debug_log.h"
#include "common/state_reset.h"
#include "engine/engine.h"
#include "engine/scroll_view.h"
#include "engine/sdl/sdl_image_codec.h"
#include "engine/sdl/sdl_renderer.h"
#include "engine/sdl/sdl_window.h"
#include "engine/sdl/ttf_text_measurer.h"
#include "menus/leaderboard_window.h"
#include "menus/levels_window.h"
#include "net/event_args.h"
#include "net/game_net_glue.h"
#include "net/leaderboard_datas.h"
#include "net/net_glue.h"
#include "net/send_cmd.h"
#include "server/game_server.h"
#include "tests/menus/counting_poster.h"
#include "tests/menus/seed_players.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Also sets how long the list is, so the scroll step worked out further down shrinks as this
// grows.
constexpr int kPlayers = 100'000;

// Runs the real game against a seeded server in one process, so each iteration is one whole frame:
// move the list, step the engine, draw and present. Everything up to the loop is setup and stays
// out of the figures.
void BM_LeaderboardFling(benchmark::State& state) {
  quellor::SetDebugLogSink([](std::string_view) {});
  const fs::path dir = fs::temp_directory_path() / ("quellor-fling-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  std::string error;
  // Seeding comes before the server starts on the same folder, so it opens a database that already
  // has its players.
  if (!Seed_Players(dir / "quellor-server.sqlite", {kPlayers, 0, {}, {}}, "", nullptr, nullptr, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::string url;
  auto server = quellor::server::StartEmbeddedServer(dir.string(), &url, &error);
  if (!server) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The reset goes first, since run later it could undo the address, glue and poster set below.
  quellor::ResetAllState();
  TSend_Cmd::Settings().Embedded_Server_Url = url;
  TNet_Glue::Set_Current(std::make_shared<TGame_Net_Glue>());
  // Kept in a local as well, because its tallies are read after the loop.
  auto poster = std::make_shared<TCounting_Poster>();
  TSend_Cmd::Set_Poster(poster);

  engine::sdl::WindowOptions wo;
  wo.headless = true;
  auto window = engine::sdl::SdlWindow::Open(wo, error);
  if (!window) {
    state.SkipWithError(error.c_str());
    return;
  }
  // One font object serves both the renderer and the engine, so text is measured with the fonts it
  // is drawn in.
  auto fonts = std::make_shared<engine::sdl::TtfTextMeasurer>();
  engine::sdl::SdlRenderer renderer(window->Renderer(), fonts);
  engine::EngineOptions eo;
  eo.paths = engine::AppPaths::UnderFolder(dir / "game", QUELLOR_SOURCE_ASSETS_DIR);
  eo.extra_resource_roots.push_back(QUELLOR_GENERATED_RESOURCES_DIR);
  eo.screen_width = window->PixelWidth();
  eo.screen_height = window->PixelHeight();
  eo.text_measurer = fonts;
  eo.image_codec = std::make_shared<engine::sdl::SdlImageCodec>();
  {
    // The inner block ends the game's life before the server stops and the folder goes.
    engine::Engine game(std::move(eo));
    game.Device().SetIdentifier("FLINGBENCH01");
    RegisterGameBehaviours();
    game.LoadSceneNow("Title");
    auto frame = [&] {
      game.Step(1.0f / 60);
      renderer.Draw(game.Scene());
      window->Present();
    };
    // Bounds the wait for the levels window and the end of the fade; when it runs out, the check
    // on the board below decides whether to go on.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!(TLevels_Window::Is_Active() && !game.Scene().Find("Fader_Image")) && Clock::now() < deadline) frame();
    TLeaderBoard_Window* board = TLeaderBoard_Window::Instance();
    if (!board) {
      state.SkipWithError("no leaderboard window");
      return;
    }
    board->Show(nullptr);
    frame();
    TLeaderBoard_User_Page* page = TLeaderBoard_User_Page::Instance();
    const float range = page->scroller->View()->ScrollRange().y;
    // Positions run from 0 to 1, so pixels are divided by the range. A row takes 178, three take
    // 534; with a range of 17 800 000 that is 0.00003 a frame, and 2000 frames cover about 0.06 of
    // the list.
    const float step = 3 * (168 + 10) / range;  // three rows a frame
    float position = 0;
    double total = 0;
    long frames = 0;
    for (auto _ : state) {
      position += step;
      if (position > 1) position = 0;
      const auto t0 = Clock::now();
      page->scroller->SetScrollPosition(position);
      frame();
      total += std::chrono::duration<double>(Clock::now() - t0).count();
      ++frames;
    }
    const int twice = poster->Asked_Twice();
    // Taken from the loop's own clock: 2000 frames in 10 seconds give 200 fps and 5 ms a frame.
    state.counters["fps"] = frames / total;
    state.counters["frame_ms"] = total / frames * 1000;
    state.counters["rows_asked"] = static_cast<double>(poster->asked.size());
    state.counters["asked_twice"] = twice;
    state.counters["most_in_flight"] = poster->most_in_flight;
    state.counters["players"] = TLeaderBoard_Datas::Instance().Total_CC();
    TSend_Cmd::Set_Poster(nullptr);
  }
  server->Stop();
  TNet_Glue::Set_Current(nullptr);
  quellor::ResetAllState();
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_LeaderboardFling)->Unit(benchmark::kMillisecond)->Iterations(2000);

}  // namespace
