/*
 * Hands each line, under one process-wide mutex, to a replaceable sink, which writes to standard
 * error until another is set. Log stores the level in a thread-local before the call, so a sink
 * can read it back on the same thread.
 */
#include "debug_log.h"

#include <cstdio>
#include <mutex>

namespace quellor {
namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

DebugLogSink& Sink() {
  static DebugLogSink sink = [](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  };
  return sink;
}

// Set under the sink's lock, for the sink that runs on this thread.
thread_local LogLevel delivered_level = LogLevel::kDebug;

}  // namespace

void DebugLog(std::string_view line) { Log(LogLevel::kDebug, line); }

void Log(LogLevel level, std::string_view line) {
  // Held while the sink runs, so a sink must not log or replace the sink itself.
  std::lock_guard lock(SinkMutex());
  delivered_level = level;
  if (Sink()) Sink()(line);
}

LogLevel DeliveredLogLevel() { return delivered_level; }

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::kError: return "error";
    case LogLevel::kWarning: return "warning";
    case LogLevel::kInfo: return "info";
    case LogLevel::kDebug: break;
  }
  return "debug";
}

DebugLogSink SetDebugLogSink(DebugLogSink sink) {
  std::lock_guard lock(SinkMutex());
  DebugLogSink previous = std::move(Sink());
  Sink() = std::move(sink);
  return previous;
}

}  // namespace quellor
