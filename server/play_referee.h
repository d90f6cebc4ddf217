#pragma once
// Decides whether a submitted play is ranked: its move record replayed on the level's
// own board with what the play paid for. Keeps a count of refusals by reason.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/record_replay.h"
#include "server/level_catalogue.h"
#include "server/storage.h"

namespace quellor::server {

class PlayReferee {
 public:
  PlayReferee(LevelCatalogue& catalogue, float min_link_seconds, int max_links_per_second)
      : catalogue_(catalogue), min_link_seconds_(min_link_seconds), max_links_per_second_(max_links_per_second) {}

  // Replays the commands of a well-formed record for the ticket's level; a refusal is
  // counted and logged with the player and the reason.
  ReplayResult Judge(const PlayTicket& ticket, const std::vector<TCmd_Data>& commands, int stars,
                     float play_time);

  // Refusals so far of that reason.
  int64_t Refused(ReplayFault fault) const;
  int64_t RefusedTotal() const;

 private:
  // The level's cells in pair order, read from its text once.
  std::shared_ptr<const std::vector<TCell>> Cells(int level);

  static constexpr size_t kFaults = static_cast<size_t>(ReplayFault::BoardNotEmpty) + 1;

  LevelCatalogue& catalogue_;
  float min_link_seconds_;
  int max_links_per_second_;
  std::array<std::atomic<int64_t>, kFaults> refused_{};
  std::mutex mutex_;
  std::unordered_map<int, std::shared_ptr<const std::vector<TCell>>> cells_;
};

}  // namespace quellor::server
