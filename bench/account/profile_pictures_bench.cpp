// The frames of a screen while 100 profile pictures arrive (a ranking page coming into
// view): each picture is a 400 x 400 JPEG from a loopback server, decoded, scaled and
// cached on the picture worker. Reported: the worst and the mean frame, in ms, over
// every frame from the first Show until the last picture is on screen (wall time, and
// the main thread's own processor time, which a busy machine does not inflate); the
// frame budget at 30 fps is 33.3 ms. Kinds: 0 = first sight (download, decode, write the
// cache), 1 = a later run (read back from the cache files), 2 = in memory.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <time.h>

#include "account/account_behaviours.h"
#include "account/picture_worker.h"
#include "account/profile_cache.h"
#include "account/profile_image.h"
#include "base/base_behaviours.h"
#include "engine/app_paths.h"
#include "engine/headless/harness.h"
#include "engine/image_codec.h"
#include "scripted_http_server.h"

namespace {

// The main thread's own processor time: a frame's cost without the waits of a busy machine.
double Thread_Cpu_Ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

std::string Jpeg(engine::ImageCodec& codec, int seed) {
  engine::Picture p(400, 400);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x)
      p.SetPixel(x, y, {((x * 7 + seed * 13) % 255) / 255.0f, ((y * 3 + seed * 29) % 255) / 255.0f,
                        (((x ^ y) + seed) % 255) / 255.0f, 1});
  auto bytes = codec.EncodeJpeg(p, 85);
  return std::string(bytes->begin(), bytes->end());
}

void BM_ProfilePicturesArrive(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  RegisterBaseBehaviours();
  RegisterAccountBehaviours();
  engine::HarnessOptions o;
  o.extra_scene_roots = {engine::AppPaths::SourceAssets() / "test" / "account" / "scenes"};
  o.extra_resource_roots = {engine::AppPaths::SourceAssets() / "test" / "account" / "resources"};
  engine::Harness h(o);
  if (!h.LoadScene("Account_Pictures")) {
    state.SkipWithError("scene");
    return;
  }
  h.Step();
  std::vector<std::string> pictures;
  for (int i = 0; i < 100; ++i) pictures.push_back(Jpeg(*h.GetEngine().Codec(), i));
  TScripted_Http_Server server([&](const TRecorded_Request& r) {
    TScripted_Reply reply;
    const int i = std::atoi(r.Target.c_str() + r.Target.rfind('/') + 1);
    reply.Body = pictures[static_cast<size_t>(i) % pictures.size()];
    reply.Headers["Content-Type"] = "image/jpeg";
    return reply;
  });
  std::vector<TProFile_Image*> views;
  for (int i = 0; i < 100; ++i)
    views.push_back(h.FindAny("Pa_Image (" + std::to_string(i) + ")")->GetComponent<TProFile_Image>());

  double worst = 0, total = 0, worst_cpu = 0;
  int64_t worst_at = 0;  // frame of the round (1: the first after the Show calls)
  int64_t frames = 0;
  auto all_shown = [&] { return std::all_of(views.begin(), views.end(), [](auto* v) { return v->Is_Shown(); }); };
  // Frames until every view holds its picture, as a frame loop that also waits.
  auto run = [&](bool measure) {
    for (int64_t frame = 1;; ++frame) {
      const auto t0 = std::chrono::steady_clock::now();
      const double c0 = Thread_Cpu_Ms();
      h.Step();
      const double cpu = Thread_Cpu_Ms() - c0;
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (measure) {
        worst_cpu = std::max(worst_cpu, cpu);
        if (ms > worst) {
          worst = ms;
          worst_at = frame;
        }
        total += ms;
        ++frames;
      }
      if (all_shown()) return;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  auto show_all = [&](int batch) {
    for (int i = 0; i < 100; ++i) views[i]->Show(server.Url() + std::to_string(batch) + "/" + std::to_string(i));
  };
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    const int batch = kind == 0 ? round : 1;  // new addresses each round, or the same ones
    if (kind == 0) std::filesystem::remove_all(TProFile_Cache::Folder());
    if (kind != 2) TProFile_Cache::Reset();
    for (auto* v : views) v->Show("Default");
    h.Step(2);
    // The cache (and memory) filled once before measuring a later run.
    if (kind != 0 && round == 1) {
      show_all(batch);
      run(false);
      if (kind == 1) TProFile_Cache::Reset();
      for (auto* v : views) v->Show("Default");
      h.Step(2);
    }
    state.ResumeTiming();
    show_all(batch);
    run(true);
  }
  state.counters["worst_frame_ms"] = worst;
  state.counters["worst_frame_cpu_ms"] = worst_cpu;
  state.counters["worst_frame_at"] = static_cast<double>(worst_at);
  state.counters["mean_frame_ms"] = frames ? total / frames : 0;
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ProfilePicturesArrive)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5);

// What one picture costs the worker (decode a 400 x 400 JPEG, scale, encode, write).
void BM_StoreOnePicture(benchmark::State& state) {
  engine::Harness h;
  auto* codec = h.GetEngine().Codec();
  const std::string jpeg = Jpeg(*codec, 1);
  const auto file = h.Folder() / "cache" / "user" / "bench";
  for (auto _ : state) {
    auto p = TProFile_Cache::Store(*codec, file, {reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()},
                                   4096 * 4096, 8u << 20);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_StoreOnePicture)->Unit(benchmark::kMillisecond);

}  // namespace
