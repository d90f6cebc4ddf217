// Frames per second with the offscreen software renderer at the default 450 x 800
// window (and the gallery at twice that, a double-density screen's pixels): the gallery, and a scene shaped like the play window (100 tile pictures,
// 200 path dots, 20 labels, one of them a running clock). The engine's share (input,
// behaviours, tweens, layout) and the drawing's share (SdlRenderer::Draw + present)
// are timed apart and reported as milliseconds per frame; draw_allocs counts the
// drawing's allocations per frame (label re-renders included).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "bench/allocation_count.h"
#include "app/gallery_scene.h"
#include "common/debug_log.h"
#include "common/random_source.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/image.h"
#include "engine/resource_store.h"
#include "engine/sdl/sdl_image_codec.h"
#include "engine/sdl/sdl_renderer.h"
#include "engine/sdl/sdl_window.h"
#include "engine/text.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Rig {
  std::unique_ptr<engine::sdl::SdlWindow> window;
  std::shared_ptr<engine::sdl::TtfTextMeasurer> fonts = std::make_shared<engine::sdl::TtfTextMeasurer>();
  std::unique_ptr<engine::sdl::SdlRenderer> renderer;
  std::unique_ptr<engine::Engine> engine;

  explicit Rig(int width = 450, int height = 800) {
    quellor::SetDebugLogSink([](std::string_view) {});
    RandomSource::Shared().Seed(3);
    engine::sdl::WindowOptions wo;
    wo.headless = true;
    wo.width = width;
    wo.height = height;
    std::string error;
    window = engine::sdl::SdlWindow::Open(wo, error);
    if (!window) return;
    renderer = std::make_unique<engine::sdl::SdlRenderer>(window->Renderer(), fonts);
    engine::EngineOptions eo;
    eo.paths = engine::AppPaths::UnderFolder(std::filesystem::temp_directory_path() / "quellor-bench",
                                             QUELLOR_SOURCE_ASSETS_DIR);
    eo.extra_resource_roots.push_back(QUELLOR_GENERATED_RESOURCES_DIR);
    eo.screen_width = window->PixelWidth();
    eo.screen_height = window->PixelHeight();
    eo.text_measurer = fonts;
    eo.image_codec = std::make_shared<engine::sdl::SdlImageCodec>();
    engine = std::make_unique<engine::Engine>(std::move(eo));
    quellor::app::GalleryScene::Register();
  }
  ~Rig() {
    engine.reset();
    renderer.reset();
    window.reset();
  }

  // Runs frames; the engine's frame and the drawing are timed apart.
  void Run(benchmark::State& state, const std::function<void()>& per_frame = {}) {
    double engine_s = 0, draw_s = 0;
    long draw_allocations = 0;
    for (auto _ : state) {
      auto t0 = Clock::now();
      if (per_frame) per_frame();
      engine->Step(1.0f / 60);
      auto t1 = Clock::now();
      const long allocations_before = quellor::bench::AllocationCount();
      renderer->Draw(engine->Scene());
      draw_allocations += quellor::bench::AllocationCount() - allocations_before;
      window->Present();
      auto t2 = Clock::now();
      engine_s += std::chrono::duration<double>(t1 - t0).count();
      draw_s += std::chrono::duration<double>(t2 - t1).count();
    }
    double n = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(n / (engine_s + draw_s));
    state.counters["engine_ms"] = benchmark::Counter(engine_s / n * 1000);
    state.counters["draw_ms"] = benchmark::Counter(draw_s / n * 1000);
    state.counters["draw_allocs"] = benchmark::Counter(static_cast<double>(draw_allocations) / n);
  }
};

void BM_GalleryFrame(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!rig.window || !rig.engine->LoadSceneNow("gallery")) {
    state.SkipWithError("no offscreen window or gallery");
    return;
  }
  rig.Run(state);
}
BENCHMARK(BM_GalleryFrame)->Args({450, 800})->Args({900, 1600})->Unit(benchmark::kMillisecond)->MinTime(2);

// The play window's load: a 10 x 10 board of tile pictures, 200 dots of link paths,
// 20 labels (one changes every frame, like the clock).
void BM_PlayShapedFrame(benchmark::State& state) {
  Rig rig;
  if (!rig.window) {
    state.SkipWithError("no offscreen window");
    return;
  }
  engine::World& world = rig.engine->Scene();
  engine::GameObject& canvas = world.CreateObject("Canvas");
  canvas.SetCanvas(true);
  engine::SpriteRef tile = rig.engine->Resources().LoadSprite("Gallery/Tile");
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      auto& o = world.CreateObject("Pa_Image (" + std::to_string(y * 10 + x) + ")", &canvas);
      o.Rect().anchored_position = {74.0f * x - 330, 330.0f - 74 * y};
      o.Rect().size_delta = {70, 70};
      auto& image = o.AddComponent<engine::Image>();
      image.sprite = tile;
      image.color = {0.5f + 0.05f * x, 0.6f, 0.5f + 0.05f * y, 1};
    }
  for (int i = 0; i < 200; ++i) {
    auto& o = world.CreateObject("Dot", &canvas);
    o.Rect().anchored_position = {static_cast<float>(i % 20) * 37 - 360, static_cast<float>(i / 20) * 74 - 370};
    o.Rect().size_delta = {12, 12};
    o.AddComponent<engine::Image>().color = {1, 0.9f, 0.3f, 0.9f};
  }
  engine::Text* clock = nullptr;
  for (int i = 0; i < 20; ++i) {
    auto& o = world.CreateObject("Label", &canvas);
    o.Rect().anchored_position = {static_cast<float>(i % 4) * 190 - 285, 520.0f + static_cast<float>(i / 4) * 36};
    o.Rect().size_delta = {180, 34};
    auto& t = o.AddComponent<engine::Text>();
    t.font_size = 24;
    t.SetText("Level 關卡 " + std::to_string(i + 1));
    if (!clock) clock = &t;
  }
  int frame = 0;
  rig.Run(state, [&] {
    char time[32];
    std::snprintf(time, sizeof time, "%d:%02d", frame / 3600, frame / 60 % 60);
    clock->SetText(time);
    ++frame;
  });
}
BENCHMARK(BM_PlayShapedFrame)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
