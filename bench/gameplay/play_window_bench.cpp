// One frame of the play window on a full board of 100 tiles, every one animating (the
// bomber glow, which never rests), with the clock and the time bar running: the engine
// and window logic alone (null backend), and with the offscreen software renderer at
// 450 x 800 (frames per second).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "app/game_behaviours.h"
#include "common/debug_log.h"
#include "common/random_source.h"
#include "core/zuvo.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/null_backend.h"
#include "engine/sdl/sdl_image_codec.h"
#include "engine/sdl/sdl_renderer.h"
#include "engine/sdl/sdl_window.h"
#include "engine/sdl/ttf_text_measurer.h"
#include "gameplay/pa_image.h"
#include "gameplay/play_game_window.h"

namespace {

using Clock = std::chrono::steady_clock;

engine::EngineOptions Options() {
  engine::EngineOptions eo;
  eo.paths = engine::AppPaths::UnderFolder(std::filesystem::temp_directory_path() / "quellor-bench-gameplay",
                                           QUELLOR_SOURCE_ASSETS_DIR);
  eo.extra_resource_roots.push_back(QUELLOR_GENERATED_RESOURCES_DIR);
  eo.screen_width = 450;
  eo.screen_height = 800;
  return eo;
}

// Builds the play window on a full board and lets the intro run to the wait for taps;
// then every tile starts its endless glow.
TPlay_Game_Window* Full_Board(engine::Engine& e) {
  quellor::SetDebugLogSink([](std::string_view) {});
  RandomSource::Shared().Seed(5);
  RegisterGameBehaviours();
  engine::GameObject& canvas = e.Scene().CreateObject("Canvas");
  canvas.SetCanvas(true);
  e.Instantiate("Window/TPlay_Game_Window", &canvas);
  e.Instantiate("Window/Info_Window", &canvas);
  TPlay_Game_Window* window = TPlay_Game_Window::Instance();
  if (!window) return nullptr;
  auto& cells = TZuvo::Instance().Pa_ary;
  cells.clear();
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) cells.push_back({x, y});
  window->Level = 7;
  window->Show();
  for (int i = 0; i < 200 && !window->IsNext(TPlay_Game_Window::TGameState::Wait_Input); ++i) e.Step(1.0f / 30);
  for (auto* pa : window->Pa_Image_ary) pa->BomberPa();
  return window;
}

void BM_PlayWindowFrameLogic(benchmark::State& state) {
  engine::Engine e(engine::WithNullBackend(Options()));
  TPlay_Game_Window* window = Full_Board(e);
  if (!window) {
    state.SkipWithError("no play window");
    return;
  }
  // Past the info line's fade, so that the window is the top one and its clock runs.
  for (int i = 0; i < 15; ++i) e.Step(1.0f / 30);
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    e.Step(1.0f / 30);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  // Share of a 30-frames-per-second frame, in percent.
  state.counters["frame_pct"] = seconds / static_cast<double>(state.iterations()) / (1.0 / 30) * 100;
  state.counters["clock_s"] = window->Play_Time();
  state.counters["animating"] = static_cast<double>(
      std::count_if(window->Pa_Image_ary.begin(), window->Pa_Image_ary.end(), [](TPa_Image* pa) { return pa->Busy_Flag(); }));
}
BENCHMARK(BM_PlayWindowFrameLogic)->Unit(benchmark::kMicrosecond)->MinTime(2);

void BM_PlayWindowFrameDrawn(benchmark::State& state) {
  engine::sdl::WindowOptions wo;
  wo.headless = true;
  wo.width = 450;
  wo.height = 800;
  std::string error;
  auto sdl_window = engine::sdl::SdlWindow::Open(wo, error);
  if (!sdl_window) {
    state.SkipWithError("no offscreen window");
    return;
  }
  auto fonts = std::make_shared<engine::sdl::TtfTextMeasurer>();
  engine::sdl::SdlRenderer renderer(sdl_window->Renderer(), fonts);
  engine::EngineOptions eo = Options();
  eo.screen_width = sdl_window->PixelWidth();
  eo.screen_height = sdl_window->PixelHeight();
  eo.text_measurer = fonts;
  eo.image_codec = std::make_shared<engine::sdl::SdlImageCodec>();
  engine::Engine e(std::move(eo));
  if (!Full_Board(e)) {
    state.SkipWithError("no play window");
    return;
  }
  double logic_s = 0, draw_s = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    e.Step(1.0f / 30);
    const auto t1 = Clock::now();
    renderer.Draw(e.Scene());
    sdl_window->Present();
    const auto t2 = Clock::now();
    logic_s += std::chrono::duration<double>(t1 - t0).count();
    draw_s += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["fps"] = n / (logic_s + draw_s);
  state.counters["logic_ms"] = logic_s / n * 1000;
  state.counters["draw_ms"] = draw_s / n * 1000;
}
BENCHMARK(BM_PlayWindowFrameDrawn)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
