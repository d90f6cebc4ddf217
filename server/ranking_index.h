#pragma once
// Both rankings' order kept in memory beside the database, so that a player's
// position and the player at a position cost a few binary searches instead of a count
// over the players ahead. The storage keeps it in step with every player row it
// writes; it holds for one process per database file.
//
// Flat and compact: each player's figures in one array by id (48 bytes), each ranking
// a list of sorted blocks of ids (8 bytes a player) with the first key of each block
// beside them, so a look-up walks a few cache lines instead of a tree's pointers.
// Readers lock only their own thread's stripe of the lock; a writer takes every stripe.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "server/storage.h"

namespace quellor::server {

// A reader-writer lock cut into stripes, one per group of threads, each on its own
// cache line: readers on different threads never write to the same line.
class StripedSharedMutex {
 public:
  static constexpr size_t kStripes = 16;
  void lock_shared() { stripes_[ThreadStripe()].mutex.lock_shared(); }
  void unlock_shared() { stripes_[ThreadStripe()].mutex.unlock_shared(); }
  void lock() {
    for (auto& s : stripes_) s.mutex.lock();
  }
  void unlock() {
    for (auto& s : stripes_) s.mutex.unlock();
  }

 private:
  static size_t ThreadStripe();
  struct alignas(64) Stripe {
    std::shared_mutex mutex;
  };
  std::array<Stripe, kStripes> stripes_;
};

class RankingIndex {
 public:
  // Ascending order is ranking order; the id makes every key unique.
  using LevelKey = std::tuple<int64_t, int64_t, double, int64_t, int64_t>;  // -stars, -level, time, reach, id
  using WinKey = std::tuple<int64_t, double, int64_t, int64_t>;             // -wins, time, reach, id
  struct Entry {
    LevelKey level;
    WinKey win;
  };
  // A player's ranking figures as kept.
  struct Figures {
    int32_t stars = 0, level_top = 0, wins = 0;
    int32_t present = 0;
    double time_total = 0, win_time = 0;
    int64_t level_reach_at = 0, win_reach_at = 0;
  };
  struct Row {
    int64_t id = 0;
    Figures figures;
  };

  static Entry EntryOf(const Player& p);
  static Figures FiguresOf(const Player& p);

  // Replaces the whole index with these players' entries, sorted first: loading a
  // million players one by one took most of a start. Ends loading (below).
  void Build(std::vector<Row> rows);
  void Build(const std::vector<Player>& players);

  // Until the next Build the index is not Ready: what is put meanwhile is kept aside
  // and laid over the built index, so that a build reading a snapshot of the database
  // beside a serving process misses no write committed after that snapshot.
  void BeginLoading();
  bool Ready() const { return ready_.load(std::memory_order_acquire); }

  // Sets the player's keys.
  void Put(const Player& player);
  void PutAll(const std::vector<const Player*>& players);

  // The player's committed entry, if any.
  std::optional<Entry> Find(int64_t id) const;

  int64_t Count() const;
  // Players strictly ahead of these figures.
  int64_t LevelPosition(const Player& player) const;
  int64_t WinPosition(const Player& player) const;
  // The id of the player at a position; nothing outside the ranking.
  std::optional<int64_t> LevelAt(int64_t idx) const;
  std::optional<int64_t> WinAt(int64_t idx) const;

  // Bytes held by the index (its arrays' capacities).
  size_t MemoryBytes() const;

  static LevelKey LevelKeyOf(int64_t id, const Figures& f) {
    return {-static_cast<int64_t>(f.stars), -static_cast<int64_t>(f.level_top), f.time_total, f.level_reach_at, id};
  }
  static WinKey WinKeyOf(int64_t id, const Figures& f) {
    return {-static_cast<int64_t>(f.wins), f.win_time, f.win_reach_at, id};
  }

 private:
  // The players' figures by id: a dense array for the ids a database hands out one
  // after another, a map for any far outside it.
  class FigureTable {
   public:
    const Figures* Find(int64_t id) const;
    Figures& Slot(int64_t id, size_t count);
    void Erase(int64_t id);
    void Clear();
    size_t MemoryBytes() const;
    void Swap(FigureTable& other) {
      dense_.swap(other.dense_);
      sparse_.swap(other.sparse_);
    }
    const Figures& At(int64_t id) const { return *Find(id); }
    template <class F>
    void ForEach(F&& f) const {
      for (size_t id = 0; id < dense_.size(); ++id)
        if (dense_[id].present) f(static_cast<int64_t>(id), dense_[id]);
      for (const auto& [id, figures] : sparse_) f(id, figures);
    }

   private:
    std::vector<Figures> dense_;
    std::unordered_map<int64_t, Figures> sparse_;
  };

  // One ranking: sorted blocks of ids, ordered by TKey, which KeyOf makes from an id's
  // figures.
  template <class TKey, TKey (*KeyOf)(int64_t, const Figures&)>
  class BlockList {
   public:
    static constexpr size_t kBlock = 512;  // a block is split beyond twice this
    void Assign(const std::vector<TKey>& sorted);
    void Insert(const TKey& key, const FigureTable& figures);
    void Erase(const TKey& key, const FigureTable& figures);
    int64_t Position(const TKey& key, const FigureTable& figures) const;
    std::optional<int64_t> At(int64_t idx) const;
    size_t Size() const { return size_; }
    size_t MemoryBytes() const;
    void Swap(BlockList& other) {
      blocks_.swap(other.blocks_);
      firsts_.swap(other.firsts_);
      counts_.swap(other.counts_);
      std::swap(size_, other.size_);
    }

   private:
    size_t BlockOf(const TKey& key) const;
    size_t LowerBound(size_t block, const TKey& key, const FigureTable& figures) const;
    std::vector<std::vector<int64_t>> blocks_;
    std::vector<TKey> firsts_;     // the key of each block's first id
    std::vector<uint32_t> counts_;  // each block's size, side by side for the sums
    size_t size_ = 0;
  };

  void PutLocked(int64_t id, const Figures& figures);

  mutable StripedSharedMutex mutex_;
  std::atomic<bool> ready_{true};
  std::unordered_map<int64_t, Figures> pending_;  // put while loading
  FigureTable figures_;
  BlockList<LevelKey, &RankingIndex::LevelKeyOf> level_;
  BlockList<WinKey, &RankingIndex::WinKeyOf> win_;
  size_t count_ = 0;
};

}  // namespace quellor::server
