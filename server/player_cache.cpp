#include "server/player_cache.h"

namespace quellor::server {

TPlayer_Cache::TPlayer_Cache(size_t capacity) {
  for (size_t i = 0; i < kShards; ++i) shards_.push_back(std::make_unique<TShard>(capacity / kShards + 1));
}

TPlayer_Cache::TGenerations TPlayer_Cache::Generations() const {
  TGenerations out;
  for (size_t i = 0; i < kShards; ++i) out[i] = shards_[i]->generation.load(std::memory_order_acquire);
  return out;
}

std::optional<TPlayer> TPlayer_Cache::Find(int64_t id) const {
  TShard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  const TEntry* entry = shard.entries.Find(id);
  if (!entry) return std::nullopt;
  return entry->player;
}

std::optional<std::vector<TPage_Count>> TPlayer_Cache::FindPages(int64_t id, int page_size) const {
  TShard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  const TEntry* entry = shard.entries.Find(id);
  if (!entry || entry->page_size != page_size) return std::nullopt;
  return entry->pages;
}

void TPlayer_Cache::Fill(const TPlayer& player, const TGenerations& generations) {
  TShard& shard = ShardOf(player.id);
  std::lock_guard lock(shard.mutex);
  if (shard.generation.load(std::memory_order_acquire) != generations[IndexOf(player.id)]) return;
  shard.entries.Slot(player.id).player = player;
}

void TPlayer_Cache::FillPages(int64_t id, int page_size, std::vector<TPage_Count> pages,
                              const TGenerations& generations) {
  TShard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  if (shard.generation.load(std::memory_order_acquire) != generations[IndexOf(id)]) return;
  TEntry& entry = shard.entries.Slot(id);
  entry.page_size = page_size;
  entry.pages = std::move(pages);
}

void TPlayer_Cache::Put(const TPlayer& player) {
  TShard& shard = ShardOf(player.id);
  std::lock_guard lock(shard.mutex);
  shard.entries.Slot(player.id).player = player;
  Bump(shard);
}

void TPlayer_Cache::ForgetPages(int64_t id) {
  TShard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  if (TEntry* entry = shard.entries.Find(id)) entry->pages.reset();
  Bump(shard);
}

void TPlayer_Cache::Forget(int64_t id) {
  TShard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  shard.entries.Erase(id);
  Bump(shard);
}

size_t TPlayer_Cache::Size() const {
  size_t n = 0;
  for (const auto& shard : shards_) {
    std::lock_guard lock(shard->mutex);
    n += shard->entries.Size();
  }
  return n;
}

}  // namespace quellor::server
