#pragma once
// Sessions recently seen, by the digest of their token, so that most commands need no
// look-up. Sharded, each shard dropping its least recently used sessions when over
// its share of the memory.
//
// A session that is replaced or ends is forgotten after its commit; a reader that
// looked the session up in the database keeps what it read only when nothing was
// forgotten since it began (the generation it read first), so a session ended while
// its look-up was in flight is never cached again.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/lru_map.h"
#include "server/storage.h"

namespace quellor::server {

class SessionCache {
 public:
  explicit SessionCache(size_t capacity_bytes);

  // Read before looking a session up in the database; Fill needs it.
  uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }

  std::optional<SessionRow> Find(const std::string& digest) const;
  // What a reader found, kept unless a session was forgotten after `generation`.
  void Fill(const std::string& digest, const SessionRow& row, uint64_t generation);
  // A session that no longer holds.
  void Forget(const std::string& digest);
  size_t Size() const;
  size_t Weight() const;
  CacheLookups CountLookups() const { return SumLookups(shards_); }

 private:
  // A digest as the cache keeps it: a hexadecimal one of 32 bytes as its bytes, any
  // other of up to 38 bytes as itself; the first byte tells which (and the length).
  struct Key {
    std::array<char, 40> bytes{};
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const;
  };
  struct Weigh {
    size_t operator()(const Key&, const SessionRow& row) const;
  };
  static std::optional<Key> KeyOf(const std::string& digest);

  struct Shard {
    explicit Shard(size_t capacity) : entries(capacity) {}
    mutable std::mutex mutex;
    LruMap<Key, SessionRow, Weigh, KeyHash> entries;
    mutable uint64_t hits = 0, misses = 0;  // under the lock
  };
  static constexpr size_t kShards = 64;

  Shard& ShardOf(const Key& key) const;

  std::vector<std::unique_ptr<Shard>> shards_;
  std::atomic<uint64_t> generation_{0};
};

}  // namespace quellor::server
