#pragma once
// What operators read at GET /metrics, in the Prometheus text format: requests by
// command (or route) and status, latency histograms by command, and the figures
// others keep (lane depths and refusals, cache hits, database failures), handed in
// when the text is written. Counting takes a few relaxed atomic additions.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "net/wire/cmd_catalogue.h"

namespace quellor::server {

class ServerMetrics {
 public:
  // What a request was: a command by its catalogue position, or one of these routes.
  static constexpr size_t kRefusedCommand = quellor::wire::kCmd_Count;  // refused before its command was known
  static constexpr size_t kHealth = kRefusedCommand + 1;
  static constexpr size_t kMetrics = kRefusedCommand + 2;
  static constexpr size_t kLevelPicture = kRefusedCommand + 3;
  static constexpr size_t kProfilePicture = kRefusedCommand + 4;
  static constexpr size_t kOther = kRefusedCommand + 5;
  static constexpr size_t kRefusedRequest = kRefusedCommand + 6;  // answered by the front, before any route
  static constexpr size_t kWebPage = kRefusedCommand + 7;  // the files under /play/
  static constexpr size_t kRoutes = kRefusedCommand + 8;

  void Count(size_t route, unsigned status, std::chrono::steady_clock::duration took);
  void CountRefusedRecord(const std::string& reason);

  // Figures kept elsewhere, read when the text is written.
  struct Figures {
    int slow_queued = 0, write_queued = 0;
    uint64_t slow_refused = 0, write_refused = 0;
    uint64_t player_hits = 0, player_misses = 0, session_hits = 0, session_misses = 0;
    uint64_t database_failures = 0;
  };
  std::string Text(const Figures& figures) const;

  static constexpr std::array<unsigned, 11> kStatuses = {200, 304, 400, 401, 404, 405, 413, 429, 431, 500, 503};
  static constexpr std::array<double, 12> kBuckets = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                                      0.01,   0.025,   0.05,   0.1,   0.25,   1.0};

 private:
  struct Route {
    std::array<std::atomic<uint64_t>, kStatuses.size() + 1> by_status{};  // the last: any other status
    std::array<std::atomic<uint64_t>, kBuckets.size() + 1> buckets{};      // the last: above every bound
    std::atomic<uint64_t> nanoseconds{0};
  };
  // Each thread counts in a stripe of its own, so that the HTTP threads never write
  // to the same cache line; the text sums the stripes.
  static constexpr size_t kStripes = 16;
  struct alignas(64) Stripe {
    std::array<Route, kRoutes> routes;
  };
  static size_t StripeOfThisThread();
  std::array<Stripe, kStripes> stripes_;
  mutable std::mutex reasons_mutex_;
  std::map<std::string, uint64_t> refused_records_;
};

}  // namespace quellor::server
