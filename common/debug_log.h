#pragma once
// The debug log: one plain line per entry. Rooms write to it; the program decides
// where the lines go (a file, standard error, a test's capture).

#include <functional>
#include <string_view>

namespace quellor {

using DebugLogSink = std::function<void(std::string_view line)>;

void DebugLog(std::string_view line);
// Replaces the sink; an empty function discards every line. Returns the previous sink.
DebugLogSink SetDebugLogSink(DebugLogSink sink);

}  // namespace quellor
