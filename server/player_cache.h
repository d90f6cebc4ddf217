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
//
// Sized by memory: each player is kept packed (numbers as varints, strings by their
// length), about 140 bytes with its bookkeeping for a guest, so that the default
// holds a million players.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "server/lru_map.h"
#include "server/storage.h"

namespace quellor::server {

// Bytes of one heap block of `size` bytes, with malloc's own header, roughly.
inline size_t HeapBytes(size_t size) { return size == 0 ? 0 : (size + 8 + 15) / 16 * 16; }

// A byte string on the heap behind one pointer, its length first.
class PackedBytes {
 public:
  PackedBytes() = default;
  explicit PackedBytes(const std::string& bytes);
  std::string_view View() const;
  size_t HeapSize() const;
  bool Empty() const { return !data_; }

 private:
  std::unique_ptr<char[]> data_;
};

class PlayerCache {
 public:
  // At most about `capacity_bytes` of memory; a full shard drops its least recently
  // used players.
  explicit PlayerCache(size_t capacity_bytes);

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
  // The memory the entries are counted as holding, and the most allowed.
  size_t Weight() const;
  size_t Capacity() const;
  CacheLookups CountLookups() const { return SumLookups(shards_); }

  // What one player is kept as: its row and its pages, packed. Public for tests.
  struct Entry {
    std::optional<Player> player;
    int page_size = 0;
    std::optional<std::vector<PageCount>> pages;
  };
  static PackedBytes Pack(const Entry& entry);
  static Entry Unpack(std::string_view bytes);

 private:
  struct Weigh {
    size_t operator()(int64_t, const PackedBytes& value) const;
  };
  struct Shard {
    explicit Shard(size_t capacity) : entries(capacity) {}
    mutable std::mutex mutex;
    LruMap<int64_t, PackedBytes, Weigh> entries;  // a look-up is a use, so it changes the order
    std::atomic<uint64_t> generation{0};  // changed under the lock
    mutable uint64_t hits = 0, misses = 0;  // under the lock
  };

  static size_t IndexOf(int64_t id) { return static_cast<uint64_t>(id) % kShards; }
  Shard& ShardOf(int64_t id) const { return *shards_[IndexOf(id)]; }
  static void Bump(Shard& shard) { shard.generation.fetch_add(1, std::memory_order_acq_rel); }
  // The shard's entry of id unpacked (empty when absent), changed by f, packed again.
  template <class F>
  static void Change(Shard& shard, int64_t id, F&& f);

  std::vector<std::unique_ptr<Shard>> shards_;
};

}  // namespace quellor::server
