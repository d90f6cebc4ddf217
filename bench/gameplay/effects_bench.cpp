// The effects layer: allocations per effect once the pools are built (none is the
// goal), and the busiest moment of a challenge — the play window on a full board with
// the challenger's small board replaying, ten fireworks, six bomber explosions with
// their aim marks and the confetti at once — as logic time per frame (null backend)
// and frames per second drawn by the offscreen software renderer at 450 x 800.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/allocation_count.h"
#include "bench/gameplay/board_bench_fixture.h"
#include "core/zuvo_data.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/headless/null_backend.h"
#include "engine/rect_transform.h"
#include "gameplay/fx_camera.h"
#include "gameplay/pa_image.h"
#include "gameplay/play_game_window.h"
#include "gameplay/star_score_window.h"
#include "net/title_client.h"

namespace {

using namespace quellor::bench;

engine::EngineOptions Options() { return Bench_Options("quellor-bench-effects"); }

TFX_Camera* Effects_Layer(engine::Engine& e) {
  Quiet_Game();
  e.Instantiate("Window/FX_Camera", nullptr);
  e.Step(kDt);
  return TFX_Camera::Instance();
}

// Every kind in turn at a new place, one request a frame, for as long as the benchmark
// runs: the pools go round and round. The same frames without effects are the baseline.
void BM_EffectAllocations(benchmark::State& state) {
  engine::Engine e(engine::WithNullBackend(Options()));
  TFX_Camera* fx = Effects_Layer(e);
  if (!fx) {
    state.SkipWithError("no effects layer");
    return;
  }
  fx->Show();
  for (int i = 0; i < 400; ++i) e.Step(kDt);  // the engine's own first-frame growth
  const int frames = 900;
  long quiet = 0, busy = 0, effects = 0;
  int k = 0;
  for (auto _ : state) {
    // The same number of frames without a request, then with one request a frame.
    long before = quellor::bench::AllocationCount();
    for (int i = 0; i < frames; ++i) e.Step(kDt);
    quiet += quellor::bench::AllocationCount() - before;
    before = quellor::bench::AllocationCount();
    for (int i = 0; i < frames; ++i) {
      const engine::Vec3 at{static_cast<float>(k % 7) * 90 - 270, static_cast<float>(k % 5) * 120 - 240, 0};
      switch (k++ % 5) {
        case 0: fx->Diplay_Aim(at, 0); break;
        case 1: fx->Diplay_AirExplode(at, 0.1f); break;
        case 2: fx->Display_UI_Press_FX(at, 0); break;
        case 3: fx->Display_Words_OK(at, 0); break;
        default: fx->Diplay_Fire_Work(at, 0.2f); break;
      }
      e.Step(kDt);
    }
    busy += quellor::bench::AllocationCount() - before;
    effects += frames;
  }
  const double n = static_cast<double>(state.iterations()) * frames;
  state.counters["allocs_per_frame_quiet"] = static_cast<double>(quiet) / n;
  state.counters["allocs_per_frame_effects"] = static_cast<double>(busy) / n;
  state.counters["allocs_per_effect"] = static_cast<double>(std::max(0L, busy - quiet)) / static_cast<double>(effects);
}
BENCHMARK(BM_EffectAllocations)->Unit(benchmark::kMillisecond)->Iterations(3);

// A challenge on a full board against the computer, waiting for taps.
TPlay_Game_Window* Challenge_Board(engine::Engine& e) {
  Quiet_Game();
  TPlay_Game_Window* window = Full_Board_Window(e);
  e.Instantiate("Window/FX_Camera", nullptr);
  if (!window || !TFX_Camera::Instance()) return nullptr;
  // The confetti is the result window's own, behind its card: the window stands over
  // the board as it does when the confetti falls.
  engine::GameObject* result = e.Instantiate("Window/Star_Score_Window", nullptr);
  if (!result) return nullptr;
  result->SetActive(true);
  e.Step(kDt);
  if (!TStar_Score_Window::Instance()) return nullptr;
  TZuvo_Data::Instance0().Clear();
  TZuvo_Data::Instance0().User = nullptr;  // the computer
  TTitle_Client::Instance().Play_Game_Cmd_State = 3;
  window->Level = 7;
  window->Challenger_Flag = 1;
  window->Show();
  for (int i = 0; i < 300 && !window->IsNext(TPlay_Game_Window::TGameState::Wait_Input); ++i) e.Step(kDt);
  return window;
}

// Ten fireworks over the board, a bomber's six explosions and aims, and the result
// window's confetti.
void Busiest_Moment(TPlay_Game_Window& window) {
  TFX_Camera& fx = *TFX_Camera::Instance();
  for (int i = 0; i < 10; ++i) fx.Diplay_Fire_Work(window.Pa_Image_ary[static_cast<size_t>(i * 9)]->Rect().WorldPosition(), 0);
  for (int j = 0; j < 6; ++j) {
    const engine::Vec3 at = window.Pa_Image_ary[static_cast<size_t>(j * 13 + 5)]->Rect().WorldPosition();
    fx.Diplay_Aim(at, 0.125f * static_cast<float>(j));
    fx.Diplay_AirExplode(at, 0.75f);
  }
  TStar_Score_Window::Instance()->Display_Confetti(true);
  for (auto* pa : window.Pa_Image_ary) pa->BomberPa();
}

void BM_BusiestMomentLogic(benchmark::State& state) {
  engine::Engine e(engine::WithNullBackend(Options()));
  TPlay_Game_Window* window = Challenge_Board(e);
  if (!window) {
    state.SkipWithError("no play window");
    return;
  }
  int frame = 0;
  Time_Logic_Frames(state, e, [&] {
    if (frame++ % 90 == 0) Busiest_Moment(*window);
  });
}
BENCHMARK(BM_BusiestMomentLogic)->Unit(benchmark::kMicrosecond)->MinTime(2);

void BM_BusiestMomentDrawn(benchmark::State& state) {
  TPlay_Game_Window* window = nullptr;
  int frame = 0;
  Time_Drawn_Frames(
      state, Options(), [&](engine::Engine& e) { return (window = Challenge_Board(e)) != nullptr; },
      [&] {
        if (frame++ % 90 == 0) Busiest_Moment(*window);
      });
}
BENCHMARK(BM_BusiestMomentDrawn)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
