#pragma once
// A map of at most `capacity` entries that drops the least recently used one when a
// new one would go over, one entry at a time: a full cache keeps its working set
// instead of emptying itself. Not locked; the caches shard it and lock each shard.

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace quellor::server {

template <class TKey, class TValue>
class LruMap {
 public:
  explicit LruMap(size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

  // The value, now the most recently used; null when absent.
  TValue* Find(const TKey& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->second;
  }

  // The value of key, made (value-initialised) when absent; the least recently used
  // entry goes when the map is full.
  TValue& Slot(const TKey& key) {
    if (TValue* found = Find(key)) return *found;
    if (index_.size() >= capacity_) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    order_.emplace_front(key, TValue{});
    index_.emplace(key, order_.begin());
    return order_.front().second;
  }

  void Erase(const TKey& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return;
    order_.erase(it->second);
    index_.erase(it);
  }

  size_t Size() const { return index_.size(); }
  size_t Capacity() const { return capacity_; }

 private:
  size_t capacity_;
  std::list<std::pair<TKey, TValue>> order_;  // most recently used first
  std::unordered_map<TKey, typename std::list<std::pair<TKey, TValue>>::iterator> index_;
};

// Look-ups of a cache that found what they asked for, and that did not.
struct CacheLookups {
  uint64_t hits = 0, misses = 0;
};

// The sum over a cache's shards, each holding `mutex`, `hits` and `misses`.
template <class TShards>
CacheLookups SumLookups(const TShards& shards) {
  CacheLookups out;
  for (const auto& shard : shards) {
    std::lock_guard lock(shard->mutex);
    out.hits += shard->hits;
    out.misses += shard->misses;
  }
  return out;
}

}  // namespace quellor::server
