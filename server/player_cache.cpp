#include "server/player_cache.h"

namespace quellor::server {

TPlayer_Cache::TPlayer_Cache(size_t capacity) : shard_capacity_(capacity / kShards + 1) {}

TPlayer_Cache::TEntry& TPlayer_Cache::Slot(TShard& shard, int64_t id) {
  if (shard.entries.size() >= shard_capacity_ && shard.entries.find(id) == shard.entries.end())
    shard.entries.clear();
  return shard.entries[id];
}

std::optional<TPlayer> TPlayer_Cache::Find(int64_t id) const {
  const TShard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  const auto it = shard.entries.find(id);
  if (it == shard.entries.end()) return std::nullopt;
  return it->second.player;
}

std::optional<std::vector<TPage_Count>> TPlayer_Cache::FindPages(int64_t id, int page_size) const {
  const TShard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  const auto it = shard.entries.find(id);
  if (it == shard.entries.end() || it->second.page_size != page_size) return std::nullopt;
  return it->second.pages;
}

void TPlayer_Cache::Fill(const TPlayer& player, uint64_t generation) {
  TShard& shard = ShardOf(player.id);
  std::lock_guard lock(shard.mutex);
  if (Generation() != generation) return;
  Slot(shard, player.id).player = player;
}

void TPlayer_Cache::FillPages(int64_t id, int page_size, std::vector<TPage_Count> pages, uint64_t generation) {
  TShard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  if (Generation() != generation) return;
  TEntry& entry = Slot(shard, id);
  entry.page_size = page_size;
  entry.pages = std::move(pages);
}

void TPlayer_Cache::Put(const TPlayer& player) {
  TShard& shard = ShardOf(player.id);
  std::lock_guard lock(shard.mutex);
  Slot(shard, player.id).player = player;
  Bump();
}

void TPlayer_Cache::ForgetPages(int64_t id) {
  TShard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  if (auto it = shard.entries.find(id); it != shard.entries.end()) it->second.pages.reset();
  Bump();
}

void TPlayer_Cache::Forget(int64_t id) {
  TShard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  shard.entries.erase(id);
  Bump();
}

}  // namespace quellor::server
