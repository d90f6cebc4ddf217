#pragma once
// Player rows and their cleared-level counts per page, kept in memory beside the
// database so that the read commands (title data, ranking rows) need no SQL.
//
// Writers read rows from the database, and put what they write at once and again
// after their commit; a reader that missed fills what it read only when no write came
// in since its transaction began, so a row read from an older snapshot never replaces
// a newer one. Dropping an entry is always safe. Like the ranking index, it holds for
// one process per database: a row changed by another process is seen by reads only
// once this process writes it.

#include <array>
#include <memory>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "server/lru_map.h"
#include "server/storage.h"

namespace quellor::server {

class PlayerCache {
 public:
  // At most about `capacity` players; a full shard drops its least recently used one.
  explicit PlayerCache(size_t capacity);

  static constexpr size_t kShards = 64;
  // Each shard counts the writes to it; a read transaction takes the counts before
  // its first statement, and Fill and FillPages compare its player's shard only, so
  // a write elsewhere never stops a reader from filling.
  using GenerationCounts = std::array<uint64_t, kShards>;
  GenerationCounts Generations() const;

  std::optional<Player> Find(int64_t id) const;
  std::optional<std::vector<PageCount>> FindPages(int64_t id, int page_size) const;
  // What a reader read, kept unless a write came in after `generation`.
  void Fill(const Player& player, const GenerationCounts& generations);
  void FillPages(int64_t id, int page_size, std::vector<PageCount> pages, const GenerationCounts& generations);

  // A writer's row, and its cleared levels changing.
  void Put(const Player& player);
  void ForgetPages(int64_t id);
  // Everything of the player.
  void Forget(int64_t id);
  size_t Size() const;
  CacheLookups CountLookups() const { return SumLookups(shards_); }

 private:
  struct Entry {
    std::optional<Player> player;
    int page_size = 0;
    std::optional<std::vector<PageCount>> pages;
  };
  struct Shard {
    explicit Shard(size_t capacity) : entries(capacity) {}
    mutable std::mutex mutex;
    LruMap<int64_t, Entry> entries;  // a look-up is a use, so it changes the order
    std::atomic<uint64_t> generation{0};  // changed under the lock
    mutable uint64_t hits = 0, misses = 0;  // under the lock
  };

  static size_t IndexOf(int64_t id) { return static_cast<uint64_t>(id) % kShards; }
  Shard& ShardOf(int64_t id) const { return *shards_[IndexOf(id)]; }
  static void Bump(Shard& shard) { shard.generation.fetch_add(1, std::memory_order_acq_rel); }

  std::vector<std::unique_ptr<Shard>> shards_;
};

}  // namespace quellor::server
