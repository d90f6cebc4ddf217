/*
 * Keeps session rows in memory by digest, spread over shards that each have their own mutex and
 * share of the byte budget. Find answers from the cache, Fill stores a row read elsewhere, and
 * Forget drops one. The generation ties them together: a caller notes it before reading the row
 * and hands it to Fill, which stores nothing if a Forget came in between.
 */
#include "server/session_cache.h"

#include <cstring>
#include <functional>
#include <string_view>

#include "server/player_cache.h"

namespace quellor::server {
namespace {

// Lower case only, so an upper-case digest is not taken for the packed form.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Packs 64 hex digits into 32 bytes, "af" becoming 175, and keeps a short text as it is. The first
// byte tells the forms apart: 0x80 for packed hex, otherwise the length.
std::optional<SessionCache::Key> SessionCache::KeyOf(const std::string& digest) {
  Key key;
  if (digest.size() == 64) {
    bool hex = true;
    for (size_t i = 0; i < 32 && hex; ++i) {
      const int hi = HexDigit(digest[2 * i]), lo = HexDigit(digest[2 * i + 1]);
      hex = hi >= 0 && lo >= 0;
      key.bytes[i + 1] = static_cast<char>(hi * 16 + lo);
    }
    if (hex) {
      key.bytes[0] = static_cast<char>(0x80);
      return key;
    }
    key = {};
  }
  if (digest.size() > key.bytes.size() - 1) return std::nullopt;  // never handed out: not kept
  key.bytes[0] = static_cast<char>(digest.size());
  std::memcpy(key.bytes.data() + 1, digest.data(), digest.size());
  return key;
}

size_t SessionCache::KeyHash::operator()(const Key& key) const {
  return std::hash<std::string_view>{}(std::string_view(key.bytes.data(), key.bytes.size()));
}

size_t SessionCache::Weigh::operator()(const Key&, const SessionRow& row) const {
  // Up to 15 characters fit inside the string object in common libraries and are already in
  // sizeof; longer ones are charged for the heap block with its terminator.
  const size_t device_heap = row.device_id.capacity() > 15 ? HeapBytes(row.device_id.capacity() + 1) : 0;
  return sizeof(Key) + sizeof(SessionRow) + 3 * sizeof(uint32_t) + 2 * sizeof(uint32_t) + device_heap;
}

SessionCache::SessionCache(size_t capacity_bytes) {
  // The extra byte keeps a shard's share above zero when the capacity is smaller than the number
  // of shards.
  for (size_t i = 0; i < kShards; ++i) shards_.push_back(std::make_unique<Shard>(capacity_bytes / kShards + 1));
}

SessionCache::Shard& SessionCache::ShardOf(const Key& key) const {
  return *shards_[KeyHash{}(key) % kShards];
}

std::optional<SessionRow> SessionCache::Find(const std::string& digest) const {
  const auto key = KeyOf(digest);
  if (!key) return std::nullopt;
  Shard& shard = ShardOf(*key);
  std::lock_guard lock(shard.mutex);
  const SessionRow* row = shard.entries.Find(*key);
  ++(row ? shard.hits : shard.misses);
  if (!row) return std::nullopt;
  // Copied while the lock is held, since another thread may erase the entry right after.
  return *row;
}

void SessionCache::Fill(const std::string& digest, const SessionRow& row, uint64_t generation) {
  const auto key = KeyOf(digest);
  if (!key) return;
  Shard& shard = ShardOf(*key);
  std::lock_guard lock(shard.mutex);
  // Checked under the shard's lock, which Forget takes before it bumps: a forget
  // either comes first and is seen here, or comes after and erases this.
  if (Generation() != generation) return;
  SessionRow kept = row;
  // Weigh charges by capacity, so spare room would count against the budget.
  kept.device_id.shrink_to_fit();
  shard.entries.Put(*key, std::move(kept));
}

void SessionCache::Forget(const std::string& digest) {
  const auto key = KeyOf(digest);
  if (!key) return;
  Shard& shard = ShardOf(*key);
  std::lock_guard lock(shard.mutex);
  // Bumped even when the digest is not cached, because a Fill for it may be on its way with an old
  // row.
  generation_.fetch_add(1, std::memory_order_acq_rel);
  shard.entries.Erase(*key);
}

size_t SessionCache::Size() const {
  return SumOverShards(shards_, [](const Shard& shard) { return shard.entries.Size(); });
}

size_t SessionCache::Weight() const {
  return SumOverShards(shards_, [](const Shard& shard) { return shard.entries.Weight(); });
}

}  // namespace quellor::server
