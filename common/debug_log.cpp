/*
 * Hands each line to one replaceable sink, standard error at first, and holds one mutex during
 * both the call and the swap, so a sink must not call DebugLog or SetDebugLogSink itself.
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

}  // namespace

void DebugLog(std::string_view line) {
  std::lock_guard lock(SinkMutex());
  if (Sink()) Sink()(line);
}

DebugLogSink SetDebugLogSink(DebugLogSink sink) {
  std::lock_guard lock(SinkMutex());
  DebugLogSink previous = std::move(Sink());
  Sink() = std::move(sink);
  return previous;
}

}  // namespace quellor
