/*
 * Judges a reported result by replaying its commands under rules built from the play ticket, and
 * counts refusals by fault. Judging draws each level's cells from a cache filled on first use and
 * guarded by mutex_; the counters are atomics and need no lock.
 */
#include "server/play_referee.h"

#include "common/debug_log.h"
#include "common/ini_file.h"

namespace quellor::server {

std::shared_ptr<const std::vector<TCell>> PlayReferee::Cells(int level) {
  {
    std::lock_guard lock(mutex_);
    if (auto it = cells_.find(level); it != cells_.end()) return it->second;
  }
  // Parsed outside the lock, so a slow level doesn't hold up other callers; two threads may both
  // parse the same one.
  auto cells = std::make_shared<std::vector<TCell>>();
  if (const auto text = catalogue_.Level_Text(level)) {
    IniFile doc;
    doc.LoadFromText(*text, false);
    const std::string list = doc.GetValue_AsString("Data", "Pa_ary", "");
    const auto items = SplitCommas(list);
    // Values go in x,y pairs: "3,4,5" yields only (3,4), and a pair with an unparsable half is
    // dropped whole.
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
      const auto x = ParseInt32(items[i]), y = ParseInt32(items[i + 1]);
      if (x && y) cells->push_back({*x, *y});
    }
  }
  std::lock_guard lock(mutex_);
  // If another thread stored the level first, emplace keeps that entry and this copy is discarded.
  // A level without text is cached as empty.
  return cells_.emplace(level, std::move(cells)).first->second;
}

ReplayResult PlayReferee::Judge(const PlayTicket& ticket, const std::vector<TCmd_Data>& commands, int stars,
                                float play_time) {
  ReplayRules rules;
  rules.level = ticket.level;
  rules.min_link_seconds = min_link_seconds_;
  rules.max_links_per_second = max_links_per_second_;
  rules.shuffles_paid = ticket.shuffles;
  rules.bombers_paid = ticket.bombers;
  rules.pa_ary = *Cells(ticket.level);
  const ReplayResult result = ReplayRecord(commands, {stars, play_time}, rules);
  if (!result.Ok()) {
    refused_[static_cast<size_t>(result.fault)].fetch_add(1, std::memory_order_relaxed);
    quellor::DebugLog("result refused: player " + std::to_string(ticket.player_id) + ", level " +
                      std::to_string(ticket.level) + ": " + result.Reason());
  }
  return result;
}

int64_t PlayReferee::Refused(ReplayFault fault) const {
  const auto i = static_cast<size_t>(fault);
  return i < kFaults ? refused_[i].load(std::memory_order_relaxed) : 0;
}

int64_t PlayReferee::RefusedTotal() const {
  int64_t n = 0;
  // Loads are separate, so refusals counted meanwhile may be missed.
  for (const auto& c : refused_) n += c.load(std::memory_order_relaxed);
  return n;
}

}  // namespace quellor::server
