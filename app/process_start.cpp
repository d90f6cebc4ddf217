/*
 * Estimates when the process began by measuring its age on the boot clock and subtracting that
 * from the steady clock. The start tick is read from /proc/self/stat and turned into nanoseconds
 * with the system's tick rate. Since a tick is coarse, the age is known only as a range, and the
 * middle of that range is used. If the tick, its rate or the boot clock cannot be had, the moment
 * of the call is returned.
 */
#include "app/process_start.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace quellor::app {
namespace {

using Ns = std::chrono::nanoseconds;

std::optional<Ns> ClockNow(clockid_t clock) {
  timespec t{};
  if (clock_gettime(clock, &t) != 0) return std::nullopt;
  return Ns(static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec);
}

}  // namespace

std::optional<std::uint64_t> StartTicksOfStatLine(std::string_view line) {
  // The search runs from the end because the name may itself contain ")": in "7 (a) b) S 1" the
  // fields start at "S".
  const size_t close = line.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  // After the name: field 3 (state) ... field 22 (start time).
  std::string_view rest = line.substr(close + 1);
  for (int field = 3;; ++field) {
    const size_t begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(begin);
    const std::string_view value = rest.substr(0, rest.find(' '));
    if (field == 22) {
      std::uint64_t ticks = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ticks);
      if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
      return ticks;
    }
    rest.remove_prefix(value.size());
  }
}

std::chrono::steady_clock::time_point ProcessStartTime() {
  const auto steady_now = std::chrono::steady_clock::now();
  std::ifstream in("/proc/self/stat");
  const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto ticks = StartTicksOfStatLine(line);
  const long hz = sysconf(_SC_CLK_TCK);
  const auto boot_now = ClockNow(CLOCK_BOOTTIME);
  if (!ticks || hz <= 0 || !boot_now) return steady_now;
  const Ns tick(1'000'000'000 / hz);
  const Ns start_floor(static_cast<std::int64_t>(*ticks) * tick.count());
  const Ns longest = *boot_now - start_floor;  // the tick's start
  if (longest < Ns(0)) return steady_now;
  // The process has run at least as long as the CPU time it used.
  const Ns cpu = ClockNow(CLOCK_PROCESS_CPUTIME_ID).value_or(Ns(0));
  // With 100 ticks a second, start tick 500 and a boot clock of 5.004 s, longest is 4 ms; 3 ms of
  // CPU time makes shortest 3 ms, so the age is 3.5 ms.
  const Ns shortest = std::min(longest, std::max(longest - tick, cpu));
  return steady_now - std::chrono::duration_cast<std::chrono::steady_clock::duration>((shortest + longest) / 2);
}

}  // namespace quellor::app
