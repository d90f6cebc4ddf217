// One frame of a scene shaped like the play window: about 450 elements (a 10 x 10
// board of tiles with shadows, 130 path dots, selection and hint marks, the timer,
// stars, power-up buttons and the challenger's small board), 100 of them animating:
// 50 tiles run their own timed action in the frame tick and 50 are tweened.
// The goal is under 2 % of a 30-fps frame (0.67 ms) for the engine's own work.

#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/button.h"
#include "engine/engine.h"
#include "engine/headless/harness.h"
#include "engine/image.h"
#include "engine/text.h"

namespace {

using engine::GameObject;

// A tile that pulses its scale in its own frame tick, as the board's tiles do.
class PulsingTile : public engine::Behaviour {
 protected:
  void OnFrame() override {
    time_ += engine::Time().frame_time;
    float p = std::fmod(time_, 0.5f) / 0.5f;
    float s = engine::EaseValue(engine::Ease::OutExpo, 1, 1.5f, p);
    Rect().scale = {s, s, 1};
    if (auto* image = image_ ? image_ : (image_ = Object().GetComponent<engine::Image>())) image->color.a = 1 - p;
  }

 private:
  float time_ = 0;
  engine::Image* image_ = nullptr;
};

GameObject& Element(engine::World& w, const std::string& name, GameObject* parent, engine::Vec2 at,
                    engine::Vec2 size) {
  GameObject& o = w.CreateObject(name, parent);
  o.Rect().anchored_position = at;
  o.Rect().size_delta = size;
  o.AddComponent<engine::Image>();
  return o;
}

int BuildPlayWindow(engine::World& w) {
  int count = 0;
  GameObject& canvas = w.CreateObject("Canvas");
  canvas.SetCanvas(true);
  GameObject& window = w.CreateObject("Play_Game_Window", &canvas);
  window.Rect().Stretch();
  GameObject& board = w.CreateObject("Pa_Group", &window);
  count += 3;
  for (int i = 0; i < 100; ++i) {
    int x = i % 10, y = i / 10;
    Element(w, "PaShadow_Image (" + std::to_string(i) + ")", &board, {74.0f * x - 324, 324.5f - 74.0f * y}, {74, 74});
    GameObject& tile = Element(w, "Pa_Image (" + std::to_string(i) + ")", &board, {74.0f * x - 330, 330 - 74.0f * y}, {74, 74});
    if (i % 2 == 0) tile.AddComponent<PulsingTile>();
    count += 2;
  }
  for (int i = 0; i < 130; ++i) {
    Element(w, "Pa_Point_Image (" + std::to_string(i) + ")", &board, {}, {14, 14}).SetActive(i < 20);
    ++count;
  }
  for (int i = 0; i < 4; ++i, ++count) Element(w, "Pa_Ptr" + std::to_string(i), &board, {}, {80, 80});
  for (int i = 0; i < 3; ++i, ++count) Element(w, "Star" + std::to_string(i), &window, {-100.0f + 100 * i, 560}, {64, 64});
  for (const char* name : {"Hints_Button", "Shuffle_Button", "Bomber_Button", "Pause_Button"}) {
    GameObject& b = Element(w, name, &window, {0, -560}, {120, 120});
    b.AddComponent<engine::Button>();
    GameObject& t = w.CreateObject(std::string(name) + "_Text", &b);
    t.Rect().Stretch();
    t.AddComponent<engine::Text>().SetText("12");
    count += 2;
  }
  GameObject& timer = w.CreateObject("Timer_Text", &window);
  timer.AddComponent<engine::Text>().SetText("01:23<size=24>.50</size>");
  Element(w, "Time_Bar", &window, {0, 500}, {600, 20}).GetComponent<engine::Image>()->fill_amount = 0.5f;
  count += 2;
  GameObject& small = w.CreateObject("Challenger_Board", &window);
  ++count;
  for (int i = 0; i < 100; ++i, ++count) {
    int x = i % 10, y = i / 10;
    Element(w, "SPa_Image (" + std::to_string(i) + ")", &small, {20.0f * x - 90, 90 - 20.0f * y}, {20, 20});
  }
  return count;
}

void BM_PlayWindowFrame(benchmark::State& state) {
  engine::HarnessOptions options;
  options.real_fonts = false;
  engine::Harness h(options);
  int elements = BuildPlayWindow(h.Scene());
  engine::Engine& e = h.GetEngine();
  e.Step(1.0f / 30);
  // 50 tiles are tweened; each tween is restarted when it ends, as pops and slides are.
  std::vector<GameObject*> tweened;
  GameObject* board = h.Scene().Find("Pa_Group");
  for (int i = 1; i < 100; i += 2) tweened.push_back(board->FindChild("Pa_Image (" + std::to_string(i) + ")"));
  for (GameObject* t : tweened) {
    t->Rect().scale = {1.5f, 1.5f, 1};
    e.Tweens().Scale(*t, {1, 1, 1}, 0.25f).SetEase(engine::Ease::OutElastic);
  }
  int64_t frames = 0;
  for (auto _ : state) {
    e.Step(1.0f / 30);
    if (++frames % 8 == 0)
      for (GameObject* t : tweened) {
        t->Rect().scale = {1.5f, 1.5f, 1};
        e.Tweens().Scale(*t, {1, 1, 1}, 0.25f).SetEase(engine::Ease::OutElastic);
      }
  }
  state.counters["elements"] = elements;
  state.counters["animating"] = 100;
  // Seconds per frame as a percentage of 1/30 s.
  state.counters["pct_of_30fps_frame"] = benchmark::Counter(
      static_cast<double>(state.iterations()) / 3000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlayWindowFrame)->Unit(benchmark::kMicrosecond);

// Hit-testing a tap on the same scene (happens once per press, not per frame).
void BM_TapHitTest(benchmark::State& state) {
  engine::HarnessOptions options;
  options.real_fonts = false;
  engine::Harness h(options);
  BuildPlayWindow(h.Scene());
  for (auto _ : state) benchmark::DoNotOptimize(engine::InputState::HitTest(h.Scene(), {10, 10}));
}
BENCHMARK(BM_TapHitTest)->Unit(benchmark::kMicrosecond);

}  // namespace
