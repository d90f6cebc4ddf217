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

class TPlayer_Cache {
 public:
  // At most about `capacity` players; a full shard drops its least recently used one.
  explicit TPlayer_Cache(size_t capacity);

  static constexpr size_t kShards = 64;
  // Each shard counts the writes to it; a read transaction takes the counts before
  // its first statement, and Fill and FillPages compare its player's shard only, so
  // a write elsewhere never stops a reader from filling.
  using TGenerations = std::array<uint64_t, kShards>;
  TGenerations Generations() const;

  std::optional<TPlayer> Find(int64_t id) const;
  std::optional<std::vector<TPage_Count>> FindPages(int64_t id, int page_size) const;
  // What a reader read, kept unless a write came in after `generation`.
  void Fill(const TPlayer& player, const TGenerations& generations);
  void FillPages(int64_t id, int page_size, std::vector<TPage_Count> pages, const TGenerations& generations);

  // A writer's row, and its cleared levels changing.
  void Put(const TPlayer& player);
  void ForgetPages(int64_t id);
  // Everything of the player.
  void Forget(int64_t id);
  size_t Size() const;

 private:
  struct TEntry {
    std::optional<TPlayer> player;
    int page_size = 0;
    std::optional<std::vector<TPage_Count>> pages;
  };
  struct TShard {
    explicit TShard(size_t capacity) : entries(capacity) {}
    mutable std::mutex mutex;
    LruMap<int64_t, TEntry> entries;  // a look-up is a use, so it changes the order
    std::atomic<uint64_t> generation{0};  // changed under the lock
  };

  static size_t IndexOf(int64_t id) { return static_cast<uint64_t>(id) % kShards; }
  TShard& ShardOf(int64_t id) const { return *shards_[IndexOf(id)]; }
  static void Bump(TShard& shard) { shard.generation.fetch_add(1, std::memory_order_acq_rel); }

  std::vector<std::unique_ptr<TShard>> shards_;
};

}  // namespace quellor::server
