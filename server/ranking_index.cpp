#include "server/ranking_index.h"

#include <mutex>

namespace quellor::server {

TRanking_Index::TEntry TRanking_Index::EntryOf(const TPlayer& p) {
  return {{-static_cast<int64_t>(p.stars_total), -static_cast<int64_t>(p.level_top), p.time_total, p.level_reach_at, p.id},
          {-static_cast<int64_t>(p.wins), p.win_time, p.win_reach_at, p.id}};
}

void TRanking_Index::EraseLocked(int64_t id) {
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return;
  level_.erase(it->second.level);
  win_.erase(it->second.win);
  by_id_.erase(it);
}

std::optional<TRanking_Index::TEntry> TRanking_Index::Put(const TPlayer& player) {
  const TEntry entry = EntryOf(player);
  std::unique_lock lock(mutex_);
  std::optional<TEntry> previous;
  if (auto it = by_id_.find(player.id); it != by_id_.end()) previous = it->second;
  EraseLocked(player.id);
  level_.insert(entry.level);
  win_.insert(entry.win);
  by_id_.emplace(player.id, entry);
  return previous;
}

void TRanking_Index::Restore(int64_t id, const std::optional<TEntry>& previous) {
  std::unique_lock lock(mutex_);
  EraseLocked(id);
  if (!previous) return;
  level_.insert(previous->level);
  win_.insert(previous->win);
  by_id_.emplace(id, *previous);
}

std::optional<TRanking_Index::TEntry> TRanking_Index::Find(int64_t id) const {
  std::shared_lock lock(mutex_);
  const auto it = by_id_.find(id);
  if (it == by_id_.end()) return std::nullopt;
  return it->second;
}

int64_t TRanking_Index::Count() const {
  std::shared_lock lock(mutex_);
  return static_cast<int64_t>(by_id_.size());
}

int64_t TRanking_Index::LevelPosition(const TPlayer& player) const {
  const TEntry entry = EntryOf(player);
  std::shared_lock lock(mutex_);
  return static_cast<int64_t>(level_.order_of_key(entry.level));
}

int64_t TRanking_Index::WinPosition(const TPlayer& player) const {
  const TEntry entry = EntryOf(player);
  std::shared_lock lock(mutex_);
  return static_cast<int64_t>(win_.order_of_key(entry.win));
}

std::optional<int64_t> TRanking_Index::LevelAt(int64_t idx) const {
  std::shared_lock lock(mutex_);
  if (idx < 0 || idx >= static_cast<int64_t>(level_.size())) return std::nullopt;
  return std::get<4>(*level_.find_by_order(static_cast<size_t>(idx)));
}

std::optional<int64_t> TRanking_Index::WinAt(int64_t idx) const {
  std::shared_lock lock(mutex_);
  if (idx < 0 || idx >= static_cast<int64_t>(win_.size())) return std::nullopt;
  return std::get<3>(*win_.find_by_order(static_cast<size_t>(idx)));
}

}  // namespace quellor::server
