/*
 * Keeps players in shards chosen by id, each with its own lock, entries and write count. Put,
 * ForgetPages and Forget raise that count; Fill and FillPages store only if it still equals the
 * one the reader took through Generations before its transaction.
 */
#include "server/player_cache.h"

namespace quellor::server {

PlayerCache::PlayerCache(size_t capacity) {
  // The + 1 gives each shard room even for a capacity of 0; 1000 becomes 16 per shard.
  for (size_t i = 0; i < kShards; ++i) shards_.push_back(std::make_unique<Shard>(capacity / kShards + 1));
}

PlayerCache::GenerationCounts PlayerCache::Generations() const {
  GenerationCounts out;
  for (size_t i = 0; i < kShards; ++i) out[i] = shards_[i]->generation.load(std::memory_order_acquire);
  return out;
}

std::optional<Player> PlayerCache::Find(int64_t id) const {
  Shard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  const Entry* entry = shard.entries.Find(id);
  // An entry made by FillPages alone has no player yet and counts as a miss.
  ++(entry && entry->player ? shard.hits : shard.misses);
  if (!entry) return std::nullopt;
  return entry->player;
}

std::optional<std::vector<PageCount>> PlayerCache::FindPages(int64_t id, int page_size) const {
  Shard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  const Entry* entry = shard.entries.Find(id);
  const bool hit = entry && entry->page_size == page_size && entry->pages;
  ++(hit ? shard.hits : shard.misses);
  if (!hit) return std::nullopt;
  return entry->pages;
}

void PlayerCache::Fill(const Player& player, const GenerationCounts& generations) {
  Shard& shard = ShardOf(player.id);
  std::lock_guard lock(shard.mutex);
  // Checked under the lock that writers hold while bumping, so no write can slip in before the
  // store. A reader that took 5 is turned away once a Put has made it 6.
  if (shard.generation.load(std::memory_order_acquire) != generations[IndexOf(player.id)]) return;
  shard.entries.Slot(player.id).player = player;
}

void PlayerCache::FillPages(int64_t id, int page_size, std::vector<PageCount> pages,
                              const GenerationCounts& generations) {
  Shard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  if (shard.generation.load(std::memory_order_acquire) != generations[IndexOf(id)]) return;
  Entry& entry = shard.entries.Slot(id);
  entry.page_size = page_size;
  entry.pages = std::move(pages);
}

void PlayerCache::Put(const Player& player) {
  Shard& shard = ShardOf(player.id);
  std::lock_guard lock(shard.mutex);
  shard.entries.Slot(player.id).player = player;
  Bump(shard);
}

void PlayerCache::ForgetPages(int64_t id) {
  Shard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  if (Entry* entry = shard.entries.Find(id)) entry->pages.reset();
  // Bumped even without an entry, since a reader may still be about to fill the old counts.
  Bump(shard);
}

void PlayerCache::Forget(int64_t id) {
  Shard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  shard.entries.Erase(id);
  Bump(shard);
}

size_t PlayerCache::Size() const {
  size_t n = 0;
  for (const auto& shard : shards_) {
    std::lock_guard lock(shard->mutex);
    n += shard->entries.Size();
  }
  return n;
}

}  // namespace quellor::server
