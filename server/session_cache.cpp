#include "server/session_cache.h"

#include <functional>

namespace quellor::server {

SessionCache::SessionCache(size_t capacity) {
  for (size_t i = 0; i < kShards; ++i) shards_.push_back(std::make_unique<Shard>(capacity / kShards + 1));
}

SessionCache::Shard& SessionCache::ShardOf(const std::string& digest) const {
  return *shards_[std::hash<std::string>{}(digest) % kShards];
}

std::optional<SessionRow> SessionCache::Find(const std::string& digest) const {
  Shard& shard = ShardOf(digest);
  std::lock_guard lock(shard.mutex);
  const SessionRow* row = shard.entries.Find(digest);
  ++(row ? shard.hits : shard.misses);
  if (!row) return std::nullopt;
  return *row;
}

void SessionCache::Fill(const std::string& digest, const SessionRow& row, uint64_t generation) {
  Shard& shard = ShardOf(digest);
  std::lock_guard lock(shard.mutex);
  // Checked under the shard's lock, which Forget takes before it bumps: a forget
  // either comes first and is seen here, or comes after and erases this.
  if (Generation() != generation) return;
  shard.entries.Slot(digest) = row;
}

void SessionCache::Forget(const std::string& digest) {
  Shard& shard = ShardOf(digest);
  std::lock_guard lock(shard.mutex);
  generation_.fetch_add(1, std::memory_order_acq_rel);
  shard.entries.Erase(digest);
}

size_t SessionCache::Size() const {
  size_t n = 0;
  for (const auto& shard : shards_) {
    std::lock_guard lock(shard->mutex);
    n += shard->entries.Size();
  }
  return n;
}

}  // namespace quellor::server
