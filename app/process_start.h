#pragma once
// When this process began, for the start-up figure: the kernel's start time of the
// process, so that loading the program's shared libraries (before main) is counted.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quellor::app {

// The start time field of a /proc/<pid>/stat line: clock ticks after boot. The
// command name in parentheses may hold blanks and parentheses itself.
std::optional<std::uint64_t> StartTicksOfStatLine(std::string_view stat_line);

// The process start on the steady clock. The kernel gives it in clock ticks (10 ms);
// within the tick it is placed no later than the CPU time used so far allows. Without
// /proc, the moment of the call.
std::chrono::steady_clock::time_point ProcessStartTime();

}  // namespace quellor::app
