/*
 * Turns a player's figures into two sort keys and files them in two order-statistic trees, while a
 * map from id to entry remembers the exact keys each player holds. A key is a value frozen at
 * insertion, so a change means erasing the old keys and inserting new ones. Writers hold the mutex
 * exclusively across all three containers, and readers share it.
 */
#include "server/ranking_index.h"

#include <algorithm>
#include <mutex>

namespace quellor::server {

RankingIndex::Entry RankingIndex::EntryOf(const Player& p) {
  // Counts where more is better are negated, so 30 stars (-30) sort before 20 (-20); times stay
  // positive because less is better. The cast comes first so that the negation is done in 64 bits.
  return {{-static_cast<int64_t>(p.stars_total), -static_cast<int64_t>(p.level_top), p.time_total, p.level_reach_at, p.id},
          {-static_cast<int64_t>(p.wins), p.win_time, p.win_reach_at, p.id}};
}

void RankingIndex::Build(std::vector<Player> players) {
  std::vector<Entry> entries;
  entries.reserve(players.size());
  for (const auto& p : players) entries.push_back(EntryOf(p));
  // Frees the player rows before the key vectors are allocated, which lowers peak memory.
  players = {};
  std::vector<LevelKey> level_keys;
  std::vector<WinKey> win_keys;
  level_keys.reserve(entries.size());
  win_keys.reserve(entries.size());
  for (const auto& e : entries) {
    level_keys.push_back(e.level);
    win_keys.push_back(e.win);
  }
  std::sort(level_keys.begin(), level_keys.end());
  std::sort(win_keys.begin(), win_keys.end());
  // In order, each insertion goes down the tree's right edge, which stays in cache.
  Tree<LevelKey> level;
  Tree<WinKey> win;
  for (const auto& k : level_keys) level.insert(k);
  for (const auto& k : win_keys) win.insert(k);
  std::unordered_map<int64_t, Entry> by_id;
  by_id.reserve(entries.size());
  for (const auto& e : entries) by_id.emplace(std::get<4>(e.level), e);
  // Readers wait only for three swaps. The lock is declared last and so released first, and the
  // old contents are destroyed after it.
  std::unique_lock lock(mutex_);
  level_.swap(level);
  win_.swap(win);
  by_id_.swap(by_id);
}

void RankingIndex::EraseLocked(int64_t id) {
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return;
  // The stored keys are needed here: keys made from newer figures would not match the tree's.
  level_.erase(it->second.level);
  win_.erase(it->second.win);
  by_id_.erase(it);
}

std::optional<RankingIndex::Entry> RankingIndex::Put(const Player& player) {
  const Entry entry = EntryOf(player);
  std::unique_lock lock(mutex_);
  std::optional<Entry> previous;
  // Copied out before the erase, which invalidates the iterator.
  if (auto it = by_id_.find(player.id); it != by_id_.end()) previous = it->second;
  EraseLocked(player.id);
  level_.insert(entry.level);
  win_.insert(entry.win);
  by_id_.emplace(player.id, entry);
  return previous;
}

void RankingIndex::Restore(int64_t id, const std::optional<Entry>& previous) {
  std::unique_lock lock(mutex_);
  EraseLocked(id);
  if (!previous) return;
  level_.insert(previous->level);
  win_.insert(previous->win);
  by_id_.emplace(id, *previous);
}

std::optional<RankingIndex::Entry> RankingIndex::Find(int64_t id) const {
  std::shared_lock lock(mutex_);
  const auto it = by_id_.find(id);
  if (it == by_id_.end()) return std::nullopt;
  return it->second;
}

int64_t RankingIndex::Count() const {
  std::shared_lock lock(mutex_);
  return static_cast<int64_t>(by_id_.size());
}

int64_t RankingIndex::LevelPosition(const Player& player) const {
  const Entry entry = EntryOf(player);
  std::shared_lock lock(mutex_);
  // Counts smaller keys, so the leader gets 0 and the player need not be indexed.
  return static_cast<int64_t>(level_.order_of_key(entry.level));
}

int64_t RankingIndex::WinPosition(const Player& player) const {
  const Entry entry = EntryOf(player);
  std::shared_lock lock(mutex_);
  return static_cast<int64_t>(win_.order_of_key(entry.win));
}

std::optional<int64_t> RankingIndex::LevelAt(int64_t idx) const {
  std::shared_lock lock(mutex_);
  if (idx < 0 || idx >= static_cast<int64_t>(level_.size())) return std::nullopt;
  return std::get<4>(*level_.find_by_order(static_cast<size_t>(idx)));
}

std::optional<int64_t> RankingIndex::WinAt(int64_t idx) const {
  std::shared_lock lock(mutex_);
  if (idx < 0 || idx >= static_cast<int64_t>(win_.size())) return std::nullopt;
  return std::get<3>(*win_.find_by_order(static_cast<size_t>(idx)));
}

}  // namespace quellor::server
