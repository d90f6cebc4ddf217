#pragma once
// Both rankings' order kept in memory beside the database, so that a player's
// position and the player at a position take O(log n) instead of a count over the
// players ahead. The storage keeps it in step with every player row it writes; it
// holds for one process per database file.

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include "server/storage.h"

namespace quellor::server {

class RankingIndex {
 public:
  // Ascending order is ranking order; the id makes every key unique.
  using LevelKey = std::tuple<int64_t, int64_t, double, int64_t, int64_t>;  // -stars, -level, time, reach, id
  using WinKey = std::tuple<int64_t, double, int64_t, int64_t>;             // -wins, time, reach, id
  struct Entry {
    LevelKey level;
    WinKey win;
  };

  static Entry EntryOf(const Player& p);

  // Replaces the whole index with these players' entries, sorted first: loading a
  // million players one by one took most of a start.
  void Build(std::vector<Player> players);

  // Sets the player's keys; the previous entry, if any, for Restore.
  std::optional<Entry> Put(const Player& player);
  // Puts an earlier entry back (or removes the player when there was none).
  void Restore(int64_t id, const std::optional<Entry>& previous);

  // The player's committed entry, if any.
  std::optional<Entry> Find(int64_t id) const;

  int64_t Count() const;
  // Players strictly ahead of these figures.
  int64_t LevelPosition(const Player& player) const;
  int64_t WinPosition(const Player& player) const;
  // The id of the player at a position; nothing outside the ranking.
  std::optional<int64_t> LevelAt(int64_t idx) const;
  std::optional<int64_t> WinAt(int64_t idx) const;

 private:
  template <class TKey>
  using Tree = __gnu_pbds::tree<TKey, __gnu_pbds::null_type, std::less<TKey>, __gnu_pbds::rb_tree_tag,
                                 __gnu_pbds::tree_order_statistics_node_update>;

  void EraseLocked(int64_t id);

  mutable std::shared_mutex mutex_;
  Tree<LevelKey> level_;
  Tree<WinKey> win_;
  std::unordered_map<int64_t, Entry> by_id_;
};

}  // namespace quellor::server
