#pragma once
// The debug log: one plain line per entry, each with a level. Rooms write to it; the
// program decides where the lines go (a file, standard error, the journal, a test's
// capture) and which levels it shows.

#include <functional>
#include <string_view>

namespace quellor {

enum class LogLevel { kError, kWarning, kInfo, kDebug };

using DebugLogSink = std::function<void(std::string_view line)>;

// A debug record: what happened, for whoever reads the log file.
void DebugLog(std::string_view line);
// A line of the given level (a failure, something the user should know, a notice).
void Log(LogLevel level, std::string_view line);
// Inside a sink: the level of the line it was just given.
LogLevel DeliveredLogLevel();
// "error", "warning", "info", "debug".
const char* LogLevelName(LogLevel level);

// Replaces the sink; an empty function discards every line. Returns the previous sink.
DebugLogSink SetDebugLogSink(DebugLogSink sink);

}  // namespace quellor
