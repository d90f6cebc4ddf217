#pragma once
// What the gameplay benchmarks share: the engine at 450 x 800 on the source assets, the
// play window on a full board of 100 tiles, and the two ways of timing its frames —
// logic alone (null backend) and drawn by the offscreen software renderer.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/game_behaviours.h"
#include "common/debug_log.h"
#include "common/random_source.h"
#include "core/zuvo.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/headless/null_backend.h"
#include "engine/sdl/sdl_image_codec.h"
#include "engine/sdl/sdl_renderer.h"
#include "engine/sdl/sdl_window.h"
#include "engine/sdl/ttf_text_measurer.h"
#include "gameplay/play_game_window.h"

namespace quellor::bench {

using Clock = std::chrono::steady_clock;
constexpr float kDt = 1.0f / 30;

// The data folder under the temporary one, so that runs never touch a player's.
inline engine::EngineOptions Bench_Options(const std::string& folder) {
  engine::EngineOptions eo;
  eo.paths = engine::AppPaths::UnderFolder(std::filesystem::temp_directory_path() / folder, QUELLOR_SOURCE_ASSETS_DIR);
  eo.extra_resource_roots.push_back(QUELLOR_GENERATED_RESOURCES_DIR);
  eo.screen_width = 450;
  eo.screen_height = 800;
  return eo;
}

// No log output and the same deal every run.
inline void Quiet_Game() {
  quellor::SetDebugLogSink([](std::string_view) {});
  RandomSource::Shared().Seed(5);
  RegisterGameBehaviours();
}

// The play window and its info line on a canvas, with a full 10 x 10 board dealt; not
// yet shown. Null without the play window.
inline TPlay_Game_Window* Full_Board_Window(engine::Engine& e) {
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
  return window;
}

// Steps the engine once per iteration, before_frame() first; frame_pct is the share of
// a 30-frames-per-second frame the step takes, in percent.
template <class BeforeFrame>
void Time_Logic_Frames(benchmark::State& state, engine::Engine& e, BeforeFrame before_frame) {
  double seconds = 0;
  for (auto _ : state) {
    before_frame();
    const auto t0 = Clock::now();
    e.Step(kDt);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  state.counters["frame_pct"] = seconds / static_cast<double>(state.iterations()) / (1.0 / 30) * 100;
}

// An engine on the offscreen software renderer, set up by setup(engine) (false: skipped),
// then stepped and drawn once per iteration, before_frame() first: fps, logic_ms, draw_ms.
template <class Setup, class BeforeFrame>
void Time_Drawn_Frames(benchmark::State& state, engine::EngineOptions eo, Setup setup, BeforeFrame before_frame) {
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
  eo.screen_width = sdl_window->PixelWidth();
  eo.screen_height = sdl_window->PixelHeight();
  eo.text_measurer = fonts;
  eo.image_codec = std::make_shared<engine::sdl::SdlImageCodec>();
  engine::Engine e(std::move(eo));
  if (!setup(e)) {
    state.SkipWithError("no play window");
    return;
  }
  double logic_s = 0, draw_s = 0;
  for (auto _ : state) {
    before_frame();
    const auto t0 = Clock::now();
    e.Step(kDt);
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

}  // namespace quellor::bench
