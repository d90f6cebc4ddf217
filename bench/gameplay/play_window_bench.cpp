// One frame of the play window on a full board of 100 tiles, every one animating (the
// bomber glow, which never rests), with the clock and the time bar running: the engine
// and window logic alone (null backend), and with the offscreen software renderer at
// 450 x 800 (frames per second).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/gameplay/board_bench_fixture.h"
#include "engine/engine.h"
#include "engine/headless/null_backend.h"
#include "gameplay/pa_image.h"
#include "gameplay/play_game_window.h"

namespace {

using namespace quellor::bench;

engine::EngineOptions Options() { return Bench_Options("quellor-bench-gameplay"); }

// Builds the play window on a full board and lets the intro run to the wait for taps;
// then every tile starts its endless glow.
TPlay_Game_Window* Full_Board(engine::Engine& e) {
  Quiet_Game();
  TPlay_Game_Window* window = Full_Board_Window(e);
  if (!window) return nullptr;
  window->Level = 7;
  window->Show();
  for (int i = 0; i < 200 && !window->IsNext(TPlay_Game_Window::TGameState::Wait_Input); ++i) e.Step(kDt);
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
  for (int i = 0; i < 15; ++i) e.Step(kDt);
  Time_Logic_Frames(state, e, [] {});
  state.counters["clock_s"] = window->Play_Time();
  state.counters["animating"] = static_cast<double>(
      std::count_if(window->Pa_Image_ary.begin(), window->Pa_Image_ary.end(), [](TPa_Image* pa) { return pa->Busy_Flag(); }));
}
BENCHMARK(BM_PlayWindowFrameLogic)->Unit(benchmark::kMicrosecond)->MinTime(2);

void BM_PlayWindowFrameDrawn(benchmark::State& state) {
  Time_Drawn_Frames(
      state, Options(), [](engine::Engine& e) { return Full_Board(e) != nullptr; }, [] {});
}
BENCHMARK(BM_PlayWindowFrameDrawn)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
