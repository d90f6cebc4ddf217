#include "app/process_start.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

namespace quellor::app {
namespace {

// Read while the test program's static objects are built: after its start and the
// loading of its shared libraries.
const auto kStaticInitTime = std::chrono::steady_clock::now();

TEST(ProcessStart, StartTicksOfStatLines) {
  const struct {
    const char* line;
    std::optional<std::uint64_t> ticks;
  } rows[] = {
      {"4242 (quellor) S 1 4242 4242 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 3 0 987654 123456 789 "
       "18446744073709551615 1 1 0 0 0 0 0 4096 0 0 0 17 3 0 0 0 0 0\n",
       987654},
      {"7 (a (b) c) R 1 7 7 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 55 0 0", 55},  // blanks and parentheses in the name
      {"7 (q) R 1 7 7 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0", std::nullopt},     // cut short
      {"7 (q) R 1 7 7 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 5x5 0", std::nullopt},
      {"7 q R 1 7", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(StartTicksOfStatLine(row.line), row.ticks) << row.line;
}

TEST(ProcessStart, BeforeTheProgramsOwnCodeRan) {
  const auto tick = std::chrono::nanoseconds(1'000'000'000 / sysconf(_SC_CLK_TCK));
  const auto start = ProcessStartTime();
  // Placed within a tick of the kernel's figure, at most half a tick late.
  EXPECT_LE(start, kStaticInitTime + tick / 2);
  EXPECT_LE(start, std::chrono::steady_clock::now());
  const auto again = ProcessStartTime();
  EXPECT_LE(again > start ? again - start : start - again, tick);
}

}  // namespace
}  // namespace quellor::app
