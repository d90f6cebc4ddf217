// Start-up: from process start to the first drawn frame of `quellor --headless`
// (the program logs it), as a ratio to the whole run of `quellor --help` measured in
// the same iteration. The default start is measured: the embedded server included.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

double FirstFrameMs(const fs::path& log) {
  std::ifstream in(log);
  std::string line;
  double ms = -1;
  while (std::getline(in, line)) {
    auto at = line.find("first frame drawn after ");
    if (at != std::string::npos) ms = std::stod(line.substr(at + 24));
  }
  return ms;
}

void BM_StartupRatioToHelp(benchmark::State& state) {
  fs::path dir = fs::temp_directory_path() / ("quellor-startup-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string program = std::string("'") + QUELLOR_PROGRAM + "'";
  double help_total = 0, first_total = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (std::system((program + " --help > /dev/null").c_str()) != 0) {
      state.SkipWithError("--help failed");
      break;
    }
    double help_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    fs::path log = dir / "log.txt";
    fs::remove(log);
    std::string run = program + " --headless --frames 1 --data-dir '" + (dir / "data").string() + "' --log '" +
                      log.string() + "' > /dev/null 2>&1";
    if (std::system(run.c_str()) != 0) {
      state.SkipWithError("headless run failed");
      break;
    }
    double first_ms = FirstFrameMs(log);
    if (first_ms < 0) {
      state.SkipWithError("no start-up line in the log");
      break;
    }
    help_total += help_ms;
    first_total += first_ms;
  }
  double n = static_cast<double>(state.iterations());
  if (n > 0 && help_total > 0) {
    state.counters["help_ms"] = help_total / n;
    state.counters["first_frame_ms"] = first_total / n;
    state.counters["ratio"] = first_total / help_total;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_StartupRatioToHelp)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
