/*
 * Counts answered requests and refused results, and writes them out in the Prometheus text format.
 * Count adds to atomics in the calling thread's stripe, which keeps threads from contending for
 * the same counters; Text adds the stripes up when asked. Refused results are kept by reason in a
 * map under a mutex, and the lane, cache and database figures are handed in by the caller.
 * Counting goes on while Text runs, so its figures are not one consistent snapshot.
 */
#include "server/server_metrics.h"

#include <cstdio>

namespace quellor::server {
namespace {

std::string RouteName(size_t route) {
  // Route numbers below kCmd_Count index the command catalogue; the fixed routes are named by the
  // switch.
  if (route < quellor::wire::kCmd_Count) return std::string(quellor::wire::kCmd_Catalogue[route].Req_Job_Id);
  switch (route) {
    case ServerMetrics::kRefusedCommand: return "refused_command";
    case ServerMetrics::kHealth: return "healthz";
    case ServerMetrics::kMetrics: return "metrics";
    case ServerMetrics::kLevelPicture: return "level_picture";
    case ServerMetrics::kProfilePicture: return "profile_picture";
    case ServerMetrics::kRefusedRequest: return "refused_request";
    case ServerMetrics::kWebPage: return "web_page";
    default: return "other";
  }
}

// A label value with its quotes, backslashes and line breaks escaped.
std::string Label(const std::string& value) {
  std::string out;
  for (char c : value) {
    // The backslash is put before the character, which is still added below; a line break is
    // replaced whole, since a raw one would end the sample's line. The value a"b becomes a\"b.
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

std::string Number(double value) {
  char text[32];
  // Nine significant digits without trailing zeros: 0.25 stays 0.25, and 1234567.891234 becomes
  // 1234567.89.
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace

size_t ServerMetrics::StripeOfThisThread() {
  static std::atomic<size_t> next{0};
  // Each thread draws its number once and keeps it. With more threads than kStripes some share a
  // stripe, which is why the counters are still atomic.
  thread_local const size_t stripe = next.fetch_add(1, std::memory_order_relaxed) % kStripes;
  return stripe;
}

void ServerMetrics::Count(size_t route, unsigned status, std::chrono::steady_clock::duration took) {
  // A route number out of range is counted as kOther rather than indexing past the array.
  Route& r = stripes_[StripeOfThisThread()].routes[route < kRoutes ? route : kOther];
  // A status that is not listed leaves s at kStatuses.size(), the extra slot that Text labels
  // "other".
  size_t s = 0;
  while (s < kStatuses.size() && kStatuses[s] != status) ++s;
  r.by_status[s].fetch_add(1, std::memory_order_relaxed);
  const double seconds = std::chrono::duration<double>(took).count();
  // Finds the first bound that is not below the time taken. With bounds 0.1 and 0.5, a request of
  // exactly 0.5 s lands in the second bucket and one of 0.6 s in the slot after the last bound,
  // shown as +Inf. Each request is added to one bucket only; Text makes them cumulative.
  size_t b = 0;
  while (b < kBuckets.size() && seconds > kBuckets[b]) ++b;
  r.buckets[b].fetch_add(1, std::memory_order_relaxed);
  r.nanoseconds.fetch_add(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()),
                          std::memory_order_relaxed);
}

void ServerMetrics::CountRefusedRecord(const std::string& reason) {
  std::lock_guard lock(reasons_mutex_);
  // A reason seen for the first time starts at zero. Entries are not removed here, so each
  // distinct reason adds a lasting line to the output.
  ++refused_records_[reason];
}

std::string ServerMetrics::Text(const Figures& f) const {
  std::string out;
  out += "# HELP quellor_requests_total Requests answered, by command or route and status.\n";
  out += "# TYPE quellor_requests_total counter\n";
  // Adds one counter over all stripes. The member callbacks spell out a reference as their return
  // type because an atomic cannot be copied.
  auto sum = [&](size_t route, auto member) {
    uint64_t n = 0;
    for (const auto& stripe : stripes_) n += member(stripe.routes[route]).load(std::memory_order_relaxed);
    return n;
  };
  for (size_t route = 0; route < kRoutes; ++route) {
    for (size_t s = 0; s <= kStatuses.size(); ++s) {
      const uint64_t n = sum(route, [s](const Route& r) -> const std::atomic<uint64_t>& { return r.by_status[s]; });
      if (n == 0) continue;
      out += "quellor_requests_total{command=\"" + RouteName(route) + "\",status=\"" +
             (s < kStatuses.size() ? std::to_string(kStatuses[s]) : std::string("other")) + "\"} " +
             std::to_string(n) + "\n";
    }
  }
  out += "# HELP quellor_request_seconds Time from a request's arrival to its answer.\n";
  out += "# TYPE quellor_request_seconds histogram\n";
  for (size_t route = 0; route < kRoutes; ++route) {
    std::array<uint64_t, kBuckets.size() + 1> buckets{};
    uint64_t total = 0;
    for (size_t b = 0; b <= kBuckets.size(); ++b) {
      // The buckets are read once into an array, so the lines below are built from the same
      // numbers even while requests are being counted.
      buckets[b] = sum(route, [b](const Route& r) -> const std::atomic<uint64_t>& { return r.buckets[b]; });
      total += buckets[b];
    }
    // Routes without requests are left out, which keeps the output short.
    if (total == 0) continue;
    const std::string name = RouteName(route);
    uint64_t cumulative = 0;
    for (size_t b = 0; b <= kBuckets.size(); ++b) {
      // A histogram's le buckets include all smaller ones: counts of 3, 2 and 1 are written as 3,
      // 5 and 6.
      cumulative += buckets[b];
      out += "quellor_request_seconds_bucket{command=\"" + name + "\",le=\"" +
             (b < kBuckets.size() ? Number(kBuckets[b]) : std::string("+Inf")) + "\"} " + std::to_string(cumulative) +
             "\n";
    }
    out += "quellor_request_seconds_sum{command=\"" + name + "\"} " +
           Number(static_cast<double>(sum(route, [](const Route& r) -> const std::atomic<uint64_t>& {
                    return r.nanoseconds;
                  })) / 1e9) + "\n";
    // Uses the running total rather than a fresh read, so the count equals the +Inf bucket, as the
    // format requires.
    out += "quellor_request_seconds_count{command=\"" + name + "\"} " + std::to_string(cumulative) + "\n";
  }
  out += "# HELP quellor_lane_queued Jobs waiting in a lane.\n# TYPE quellor_lane_queued gauge\n";
  out += "quellor_lane_queued{lane=\"slow\"} " + std::to_string(f.slow_queued) + "\n";
  out += "quellor_lane_queued{lane=\"write\"} " + std::to_string(f.write_queued) + "\n";
  out += "# HELP quellor_lane_refused_total Jobs a lane refused (full, stopping, or waited too long).\n";
  out += "# TYPE quellor_lane_refused_total counter\n";
  out += "quellor_lane_refused_total{lane=\"slow\"} " + std::to_string(f.slow_refused) + "\n";
  out += "quellor_lane_refused_total{lane=\"write\"} " + std::to_string(f.write_refused) + "\n";
  out += "# HELP quellor_cache_lookups_total Cache look-ups, by cache and outcome.\n";
  out += "# TYPE quellor_cache_lookups_total counter\n";
  out += "quellor_cache_lookups_total{cache=\"player\",outcome=\"hit\"} " + std::to_string(f.player_hits) + "\n";
  out += "quellor_cache_lookups_total{cache=\"player\",outcome=\"miss\"} " + std::to_string(f.player_misses) + "\n";
  out += "quellor_cache_lookups_total{cache=\"session\",outcome=\"hit\"} " + std::to_string(f.session_hits) + "\n";
  out += "quellor_cache_lookups_total{cache=\"session\",outcome=\"miss\"} " + std::to_string(f.session_misses) + "\n";
  out += "# HELP quellor_refused_records_total Submitted results refused, by reason.\n";
  out += "# TYPE quellor_refused_records_total counter\n";
  {
    // Held only while the map is walked, so CountRefusedRecord does not wait for the rest of the
    // text.
    std::lock_guard lock(reasons_mutex_);
    for (const auto& [reason, n] : refused_records_)
      out += "quellor_refused_records_total{reason=\"" + Label(reason) + "\"} " + std::to_string(n) + "\n";
  }
  out += "# HELP quellor_database_failures_total Transactions the database failed.\n";
  out += "# TYPE quellor_database_failures_total counter\n";
  out += "quellor_database_failures_total " + std::to_string(f.database_failures) + "\n";
  return out;
}

}  // namespace quellor::server
