// Start to menu: from process start to the levels window shown and taking taps, with
// the embedded server, on a fresh data folder each time (the first login makes the
// account). The program logs the figure ("Start-up: menu ready after N ms").

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

double Logged_Ms(const fs::path& log, const std::string& what) {
  std::ifstream in(log);
  std::string line;
  double ms = -1;
  while (std::getline(in, line)) {
    auto at = line.find(what);
    if (at != std::string::npos) ms = std::stod(line.substr(at + what.size()));
  }
  return ms;
}

void BM_StartToMenuReady(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("quellor-menu-startup-" + std::to_string(::getpid()));
  const std::string program = std::string("'") + QUELLOR_PROGRAM + "'";
  double menu_total = 0, frame_total = 0, worst = 0;
  int run = 0;
  for (auto _ : state) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const fs::path log = dir / "log.txt";
    const std::string cmd = program + " --headless --seconds 1.5 --data-dir '" + (dir / "data").string() +
                            "' --log '" + log.string() + "' > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("the headless run failed");
      break;
    }
    const double menu = Logged_Ms(log, "menu ready after ");
    const double frame = Logged_Ms(log, "first frame drawn after ");
    if (menu < 0) {
      state.SkipWithError("no menu-ready line in the log");
      break;
    }
    menu_total += menu;
    frame_total += frame;
    worst = std::max(worst, menu);
    ++run;
  }
  if (run > 0) {
    state.counters["menu_ready_ms"] = menu_total / run;
    state.counters["worst_ms"] = worst;
    state.counters["first_frame_ms"] = frame_total / run;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_StartToMenuReady)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
