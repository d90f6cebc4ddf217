#pragma once
// Sessions recently seen, by the digest of their token, so that most commands need no
// look-up. Sharded, each shard dropping its least recently used session when full.
//
// A session that is replaced or ends is forgotten after its commit; a reader that
// looked the session up in the database keeps what it read only when nothing was
// forgotten since it began (the generation it read first), so a session ended while
// its look-up was in flight is never cached again.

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
  explicit SessionCache(size_t capacity);

  // Read before looking a session up in the database; Fill needs it.
  uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }

  std::optional<SessionRow> Find(const std::string& digest) const;
  // What a reader found, kept unless a session was forgotten after `generation`.
  void Fill(const std::string& digest, const SessionRow& row, uint64_t generation);
  // A session that no longer holds.
  void Forget(const std::string& digest);
  size_t Size() const;
  CacheLookups CountLookups() const { return SumLookups(shards_); }

 private:
  struct Shard {
    explicit Shard(size_t capacity) : entries(capacity) {}
    mutable std::mutex mutex;
    LruMap<std::string, SessionRow> entries;
    mutable uint64_t hits = 0, misses = 0;  // under the lock
  };
  static constexpr size_t kShards = 64;

  Shard& ShardOf(const std::string& digest) const;

  std::vector<std::unique_ptr<Shard>> shards_;
  std::atomic<uint64_t> generation_{0};
};

}  // namespace quellor::server
