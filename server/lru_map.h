#pragma once
// A map of at most `capacity` weight (by default each entry weighs 1: a count) that
// drops the least recently used entry when a new one would go over, one entry at a
// time: a full cache keeps its working set instead of emptying itself. Not locked; the
// caches shard it and lock each shard.
//
// Compact: the entries sit in one array, linked in use order by 32-bit indices, and
// an open-addressing table of 32-bit indices finds them, about 12 bytes of bookkeeping
// an entry instead of the two nodes and a bucket of a list beside an unordered_map.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace quellor::server {

struct UnitWeight {
  template <class TKey, class TValue>
  size_t operator()(const TKey&, const TValue&) const {
    return 1;
  }
};

template <class TKey, class TValue, class TWeigh = UnitWeight, class THash = std::hash<TKey>>
class LruMap {
 public:
  explicit LruMap(size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

  // The value, now the most recently used; null when absent. Changing its size goes
  // through Put, so that its weight is counted again.
  TValue* Find(const TKey& key) {
    const uint32_t at = Locate(key);
    if (at == kNone) return nullptr;
    MoveToFront(at);
    return &nodes_[at].value;
  }

  // The value of key, made (value-initialised) when absent; the least recently used
  // entries go while the map would be over its capacity.
  TValue& Slot(const TKey& key) {
    if (TValue* found = Find(key)) return *found;
    return nodes_[Insert(key, TValue{})].value;
  }

  // Sets the value of key, the most recently used.
  void Put(const TKey& key, TValue value) {
    const uint32_t at = Locate(key);
    if (at == kNone) {
      Insert(key, std::move(value));
      return;
    }
    Node& node = nodes_[at];
    weight_ -= node.weight;
    node.value = std::move(value);
    node.weight = static_cast<uint32_t>(TWeigh{}(node.key, node.value));
    weight_ += node.weight;
    MoveToFront(at);
    while (weight_ > capacity_ && size_ > 1) Remove(tail_);
  }

  void Erase(const TKey& key) {
    const uint32_t at = Locate(key);
    if (at != kNone) Remove(at);
  }

  size_t Size() const { return size_; }
  size_t Capacity() const { return capacity_; }
  size_t Weight() const { return weight_; }
  // Bytes of the map's own arrays (what the values hold elsewhere is in their weight).
  size_t MemoryBytes() const { return nodes_.capacity() * sizeof(Node) + table_.capacity() * sizeof(uint32_t); }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Node {
    TKey key;
    TValue value;
    uint32_t prev = kNone, next = kNone;  // in use order; next also links free nodes
    uint32_t weight = 0;
  };

  static size_t Mix(size_t h) {
    // The ids the caches get are sequential and sharded by their low bits.
    uint64_t x = static_cast<uint64_t>(h) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(x ^ (x >> 29));
  }
  size_t Home(const TKey& key) const { return Mix(THash{}(key)) & (table_.size() - 1); }

  uint32_t Locate(const TKey& key) const {
    if (table_.empty()) return kNone;
    for (size_t i = Home(key);; i = (i + 1) & (table_.size() - 1)) {
      const uint32_t at = table_[i];
      if (at == kNone) return kNone;
      if (nodes_[at].key == key) return at;
    }
  }

  void Grow() {
    std::vector<uint32_t> old;
    old.swap(table_);
    table_.assign(old.empty() ? 16 : old.size() * 2, kNone);
    for (const uint32_t at : old)
      if (at != kNone) Place(at);
  }

  void Place(uint32_t at) {
    size_t i = Home(nodes_[at].key);
    while (table_[i] != kNone) i = (i + 1) & (table_.size() - 1);
    table_[i] = at;
  }

  // Linear probing's deletion: later entries of the run move back into the hole.
  void Unplace(uint32_t at) {
    const size_t mask = table_.size() - 1;
    size_t hole = Home(nodes_[at].key);
    while (table_[hole] != at) hole = (hole + 1) & mask;
    for (size_t i = (hole + 1) & mask; table_[i] != kNone; i = (i + 1) & mask) {
      const size_t home = Home(nodes_[table_[i]].key);
      // Moves back when its home is not within (hole, i].
      if (((i - home) & mask) >= ((i - hole) & mask)) {
        table_[hole] = table_[i];
        hole = i;
      }
    }
    table_[hole] = kNone;
  }

  uint32_t Insert(const TKey& key, TValue value) {
    const size_t weight = TWeigh{}(key, value);
    while (size_ > 0 && weight_ + weight > capacity_) Remove(tail_);
    if ((size_ + 1) * 4 > table_.size() * 3) Grow();
    uint32_t at;
    if (free_ != kNone) {
      at = free_;
      free_ = nodes_[at].next;
      nodes_[at].key = key;
      nodes_[at].value = std::move(value);
    } else {
      at = static_cast<uint32_t>(nodes_.size());
      nodes_.push_back({key, std::move(value)});
    }
    nodes_[at].weight = static_cast<uint32_t>(weight);
    weight_ += weight;
    ++size_;
    LinkFront(at);
    Place(at);
    return at;
  }

  void Remove(uint32_t at) {
    Unplace(at);
    Unlink(at);
    Node& node = nodes_[at];
    weight_ -= node.weight;
    --size_;
    node.value = TValue{};  // gives back what it held
    node.next = free_;
    free_ = at;
  }

  void LinkFront(uint32_t at) {
    nodes_[at].prev = kNone;
    nodes_[at].next = head_;
    if (head_ != kNone) nodes_[head_].prev = at;
    head_ = at;
    if (tail_ == kNone) tail_ = at;
  }
  void Unlink(uint32_t at) {
    Node& node = nodes_[at];
    (node.prev != kNone ? nodes_[node.prev].next : head_) = node.next;
    (node.next != kNone ? nodes_[node.next].prev : tail_) = node.prev;
  }
  void MoveToFront(uint32_t at) {
    if (head_ == at) return;
    Unlink(at);
    LinkFront(at);
  }

  size_t capacity_;
  size_t weight_ = 0, size_ = 0;
  std::vector<Node> nodes_;
  std::vector<uint32_t> table_;  // indices into nodes_, kNone where empty
  uint32_t head_ = kNone, tail_ = kNone, free_ = kNone;
};

// Look-ups of a cache that found what they asked for, and that did not.
struct CacheLookups {
  uint64_t hits = 0, misses = 0;
};

// The sum of f(shard) over a cache's shards, each under its `mutex`.
template <class TShards, class F>
size_t SumOverShards(const TShards& shards, F f) {
  size_t n = 0;
  for (const auto& shard : shards) {
    std::lock_guard lock(shard->mutex);
    n += f(*shard);
  }
  return n;
}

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
