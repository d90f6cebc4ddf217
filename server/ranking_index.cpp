/*
 * Holds each player's figures in a table by id, and each ranking as sorted blocks that store ids
 * only, so keys are worked out from the table whenever a search needs them. The table and the
 * blocks must therefore change in a fixed order: an id leaves its blocks while its old figures are
 * still in the table, and joins them again after the new ones are written. A position is the sizes
 * of the blocks ahead plus a binary search inside one block. Build prepares a whole new index
 * without the lock and swaps it in, then applies the writes that were set aside during loading.
 */
#include "server/ranking_index.h"

#include <algorithm>
#include <mutex>
#include <numeric>

namespace quellor::server {

// Threads get stripes in turn, so with 16 stripes the 17th thread shares the first one's. The
// number is fixed for the thread's life, which lets unlock_shared release the same stripe that
// lock_shared took.
size_t StripedSharedMutex::ThreadStripe() {
  static std::atomic<size_t> next{0};
  thread_local const size_t stripe = next.fetch_add(1, std::memory_order_relaxed) % kStripes;
  return stripe;
}

RankingIndex::Figures RankingIndex::FiguresOf(const Player& p) {
  Figures f;
  f.stars = p.stars_total;
  f.level_top = p.level_top;
  f.wins = p.wins;
  // Marks the slot as taken; the dense array's unused slots keep the default 0.
  f.present = 1;
  f.time_total = p.time_total;
  f.win_time = p.win_time;
  f.level_reach_at = p.level_reach_at;
  f.win_reach_at = p.win_reach_at;
  return f;
}

RankingIndex::Entry RankingIndex::EntryOf(const Player& p) {
  const Figures f = FiguresOf(p);
  return {LevelKeyOf(p.id, f), WinKeyOf(p.id, f)};
}

// --- FigureTable

namespace {
// Ids up to this far past twice the count go in the dense array.
constexpr int64_t kDenseSlack = 1 << 20;
}  // namespace

// The pointer is good only until the table changes, since Slot may move the dense array. The map
// is searched first because an id that went there stays there, even after the dense array has
// grown past it.
const RankingIndex::Figures* RankingIndex::FigureTable::Find(int64_t id) const {
  if (!sparse_.empty())
    if (const auto it = sparse_.find(id); it != sparse_.end()) return &it->second;
  if (id >= 0 && static_cast<size_t>(id) < dense_.size() && dense_[static_cast<size_t>(id)].present)
    return &dense_[static_cast<size_t>(id)];
  return nullptr;
}

RankingIndex::Figures& RankingIndex::FigureTable::Slot(int64_t id, size_t count) {
  if (!sparse_.empty())
    if (const auto it = sparse_.find(id); it != sparse_.end()) return it->second;
  if (id >= 0 && static_cast<size_t>(id) < dense_.size()) return dense_[static_cast<size_t>(id)];
  // With 1000 players, ids below 2000 + 1048576 = 1050576 extend the array and later ones go to
  // the map, so a single huge id cannot force a huge array. Skipped ids get default slots, which
  // Find treats as absent.
  if (id >= 0 && id < 2 * static_cast<int64_t>(count) + kDenseSlack) {
    dense_.resize(static_cast<size_t>(id) + 1);
    return dense_[static_cast<size_t>(id)];
  }
  return sparse_[id];
}

void RankingIndex::FigureTable::Erase(int64_t id) {
  if (sparse_.erase(id)) return;
  if (id >= 0 && static_cast<size_t>(id) < dense_.size()) dense_[static_cast<size_t>(id)] = {};
}

void RankingIndex::FigureTable::Clear() {
  dense_ = {};
  sparse_ = {};
}

size_t RankingIndex::FigureTable::MemoryBytes() const {
  return dense_.capacity() * sizeof(Figures) + sparse_.size() * (sizeof(Figures) + 32);
}

// --- BlockList

template <class TKey, TKey (*KeyOf)(int64_t, const RankingIndex::Figures&)>
void RankingIndex::BlockList<TKey, KeyOf>::Assign(const std::vector<TKey>& sorted) {
  blocks_.clear();
  firsts_.clear();
  counts_.clear();
  size_ = sorted.size();
  // 1200 keys make blocks of 512, 512 and 176. Blocks start at half the split limit, so a full one
  // takes 512 more ids before the next insert splits it.
  for (size_t at = 0; at < sorted.size(); at += kBlock) {
    const size_t end = std::min(sorted.size(), at + kBlock);
    auto& block = blocks_.emplace_back();
    block.reserve(end - at);
    // The id is the last element of both key types.
    for (size_t i = at; i < end; ++i) block.push_back(std::get<std::tuple_size_v<TKey> - 1>(sorted[i]));
    firsts_.push_back(sorted[at]);
    counts_.push_back(static_cast<uint32_t>(block.size()));
  }
}

template <class TKey, TKey (*KeyOf)(int64_t, const RankingIndex::Figures&)>
size_t RankingIndex::BlockList<TKey, KeyOf>::BlockOf(const TKey& key) const {
  // The last block whose first key is not after key.
  const auto it = std::upper_bound(firsts_.begin(), firsts_.end(), key);
  // With first keys 10, 20 and 30, key 25 belongs to block 1. A key before all of them goes to
  // block 0, where it would become the new first.
  return it == firsts_.begin() ? 0 : static_cast<size_t>(it - firsts_.begin()) - 1;
}

template <class TKey, TKey (*KeyOf)(int64_t, const RankingIndex::Figures&)>
size_t RankingIndex::BlockList<TKey, KeyOf>::LowerBound(size_t block, const TKey& key,
                                                          const FigureTable& figures) const {
  // Every id in the block needs figures in the table, and they must be the ones it was sorted by;
  // otherwise the search runs over keys that are out of order.
  const auto& ids = blocks_[block];
  const auto it = std::partition_point(ids.begin(), ids.end(),
                                       [&](int64_t id) { return KeyOf(id, figures.At(id)) < key; });
  return static_cast<size_t>(it - ids.begin());
}

// The id's new figures must already be in the table, because a split may work out the key of the
// id just added.
template <class TKey, TKey (*KeyOf)(int64_t, const RankingIndex::Figures&)>
void RankingIndex::BlockList<TKey, KeyOf>::Insert(const TKey& key, const FigureTable& figures) {
  const int64_t id = std::get<std::tuple_size_v<TKey> - 1>(key);
  if (blocks_.empty()) {
    blocks_.push_back({id});
    firsts_.push_back(key);
    counts_.push_back(1);
    size_ = 1;
    return;
  }
  const size_t b = BlockOf(key);
  auto& ids = blocks_[b];
  const size_t at = LowerBound(b, key, figures);
  ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(at), id);
  // Happens only in block 0: any other block is chosen because its first key is not after this
  // one.
  if (at == 0) firsts_[b] = key;
  ++size_;
  ++counts_[b];
  // The 1025th id splits the block into 512 and 513.
  if (ids.size() > 2 * kBlock) {
    std::vector<int64_t> upper(ids.begin() + kBlock, ids.end());
    ids.resize(kBlock);
    ids.shrink_to_fit();
    // Taken before upper is moved into the list on the next line.
    const TKey upper_first = KeyOf(upper.front(), figures.At(upper.front()));
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
    firsts_.insert(firsts_.begin() + static_cast<std::ptrdiff_t>(b) + 1, upper_first);
    counts_[b] = static_cast<uint32_t>(kBlock);
    counts_.insert(counts_.begin() + static_cast<std::ptrdiff_t>(b) + 1,
                   static_cast<uint32_t>(blocks_[b + 1].size()));
  }
}

// The key must be made from the figures still in the table. A key that is not found changes
// nothing.
template <class TKey, TKey (*KeyOf)(int64_t, const RankingIndex::Figures&)>
void RankingIndex::BlockList<TKey, KeyOf>::Erase(const TKey& key, const FigureTable& figures) {
  if (blocks_.empty()) return;
  const size_t b = BlockOf(key);
  auto& ids = blocks_[b];
  const size_t at = LowerBound(b, key, figures);
  if (at == ids.size() || ids[at] != std::get<std::tuple_size_v<TKey> - 1>(key)) return;
  ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
  --size_;
  --counts_[b];
  // No empty block may stay, since each one needs a first id for its entry in firsts_.
  if (ids.empty()) {
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
    firsts_.erase(firsts_.begin() + static_cast<std::ptrdiff_t>(b));
    counts_.erase(counts_.begin() + static_cast<std::ptrdiff_t>(b));
    return;
  }
  if (at == 0) firsts_[b] = KeyOf(ids.front(), figures.At(ids.front()));
  // A small block joins the one before when both fit in one.
  if (b > 0 && ids.size() < kBlock / 4 && blocks_[b - 1].size() + ids.size() <= 2 * kBlock) {
    // Ids of this block all rank after those of the one before, so appending keeps the order and
    // leaves that block's first key as it is. For example, 127 ids join a block of 800, but not
    // one of 900, as 1027 is over 1024.
    auto& before = blocks_[b - 1];
    before.insert(before.end(), ids.begin(), ids.end());
    counts_[b - 1] = static_cast<uint32_t>(before.size());
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
    firsts_.erase(firsts_.begin() + static_cast<std::ptrdiff_t>(b));
    counts_.erase(counts_.begin() + static_cast<std::ptrdiff_t>(b));
  }
}

// The key itself need not be in the list. With blocks of 512, 512 and 176, a key that falls at
// place 10 of the third has 1034 ahead.
template <class TKey, TKey (*KeyOf)(int64_t, const RankingIndex::Figures&)>
int64_t RankingIndex::BlockList<TKey, KeyOf>::Position(const TKey& key, const FigureTable& figures) const {
  if (blocks_.empty()) return 0;
  const size_t b = BlockOf(key);
  const size_t ahead = std::accumulate(counts_.begin(), counts_.begin() + static_cast<std::ptrdiff_t>(b), size_t{0});
  return static_cast<int64_t>(ahead + LowerBound(b, key, figures));
}

template <class TKey, TKey (*KeyOf)(int64_t, const RankingIndex::Figures&)>
std::optional<int64_t> RankingIndex::BlockList<TKey, KeyOf>::At(int64_t idx) const {
  if (idx < 0 || static_cast<size_t>(idx) >= size_) return std::nullopt;
  size_t left = static_cast<size_t>(idx);
  for (size_t b = 0; b < counts_.size(); ++b) {
    // Index 600 passes a first block of 512 and becomes place 88 in the second.
    if (left < counts_[b]) return blocks_[b][left];
    left -= counts_[b];
  }
  return std::nullopt;
}

template <class TKey, TKey (*KeyOf)(int64_t, const RankingIndex::Figures&)>
size_t RankingIndex::BlockList<TKey, KeyOf>::MemoryBytes() const {
  size_t bytes = blocks_.capacity() * sizeof(std::vector<int64_t>) + firsts_.capacity() * sizeof(TKey) +
                 counts_.capacity() * sizeof(uint32_t);
  for (const auto& ids : blocks_) bytes += ids.capacity() * sizeof(int64_t);
  return bytes;
}

// --- RankingIndex

void RankingIndex::Build(const std::vector<Player>& players) {
  std::vector<Row> rows;
  rows.reserve(players.size());
  for (const auto& p : players) rows.push_back({p.id, FiguresOf(p)});
  Build(std::move(rows));
}

void RankingIndex::Build(std::vector<Row> rows) {
  FigureTable figures;
  size_t count = 0;
  for (const auto& row : rows) {
    Figures& slot = figures.Slot(row.id, rows.size());
    // An id that appears twice is counted once, and its later row wins.
    if (!slot.present) ++count;
    slot = row.figures;
    slot.present = 1;
  }
  rows = {};
  std::vector<LevelKey> level_keys;
  std::vector<WinKey> win_keys;
  level_keys.reserve(count);
  win_keys.reserve(count);
  // Keys come from the table and not from the rows, so a repeated id yields a single key in each
  // ranking.
  figures.ForEach([&](int64_t id, const Figures& f) {
    level_keys.push_back(LevelKeyOf(id, f));
    win_keys.push_back(WinKeyOf(id, f));
  });
  std::sort(level_keys.begin(), level_keys.end());
  std::sort(win_keys.begin(), win_keys.end());
  BlockList<LevelKey, &RankingIndex::LevelKeyOf> level;
  BlockList<WinKey, &RankingIndex::WinKeyOf> win;
  level.Assign(level_keys);
  win.Assign(win_keys);
  level_keys = {};
  win_keys = {};
  // All the sorting is done by now, so readers wait only for the swaps and the pending writes. The
  // lock is declared after the new structures, so it is released before they, now holding the old
  // index, are destroyed.
  std::unique_lock lock(mutex_);
  figures_.Swap(figures);
  level_.Swap(level);
  win_.Swap(win);
  count_ = count;
  // Readers that see it ready wait on the lock until what was put meanwhile is in.
  ready_.store(true, std::memory_order_release);
  // These writes may be newer than the rows loaded, so they go on top. ready_ has to be true
  // already, or PutLocked would write back into pending_ while this loop walks it.
  for (const auto& [id, f] : pending_) PutLocked(id, f);
  pending_ = {};
}

// Call this before taking the snapshot for Build; a write landing between the two would otherwise
// go into the old index and be lost at the swap. The old index still answers reads until then.
void RankingIndex::BeginLoading() {
  std::unique_lock lock(mutex_);
  ready_.store(false, std::memory_order_release);
}

void RankingIndex::PutLocked(int64_t id, const Figures& figures) {
  // The caller holds the exclusive lock, and the flag changes only under it, so a relaxed load is
  // enough. Repeated puts of one id keep the last.
  if (!ready_.load(std::memory_order_relaxed)) {
    pending_[id] = figures;
    return;
  }
  if (const Figures* old = figures_.Find(id)) {
    // Both removals must come before the slot is overwritten: with new figures in the table, this
    // id would have a key that does not fit its place, and the search could miss it.
    level_.Erase(LevelKeyOf(id, *old), figures_);
    win_.Erase(WinKeyOf(id, *old), figures_);
  } else {
    ++count_;
  }
  // This may move the dense array, so old must not be used from here on.
  Figures& slot = figures_.Slot(id, count_);
  slot = figures;
  slot.present = 1;
  level_.Insert(LevelKeyOf(id, slot), figures_);
  win_.Insert(WinKeyOf(id, slot), figures_);
}

void RankingIndex::Put(const Player& player) {
  // Worked out before locking to keep the exclusive hold short.
  const Figures f = FiguresOf(player);
  std::unique_lock lock(mutex_);
  PutLocked(player.id, f);
}

void RankingIndex::PutAll(const std::vector<const Player*>& players) {
  if (players.empty()) return;
  // One lock covers the whole batch, so readers see either none of it or all of it.
  std::unique_lock lock(mutex_);
  for (const Player* p : players) PutLocked(p->id, FiguresOf(*p));
}

std::optional<RankingIndex::Entry> RankingIndex::Find(int64_t id) const {
  std::shared_lock lock(mutex_);
  const Figures* f = figures_.Find(id);
  if (!f) return std::nullopt;
  return Entry{LevelKeyOf(id, *f), WinKeyOf(id, *f)};
}

int64_t RankingIndex::Count() const {
  std::shared_lock lock(mutex_);
  return static_cast<int64_t>(count_);
}

// The key comes from the row passed in, so a player not yet in the index can be placed too.
// Someone whose stored figures are the same is not counted ahead of themselves.
int64_t RankingIndex::LevelPosition(const Player& player) const {
  const auto key = LevelKeyOf(player.id, FiguresOf(player));
  std::shared_lock lock(mutex_);
  return level_.Position(key, figures_);
}

int64_t RankingIndex::WinPosition(const Player& player) const {
  const auto key = WinKeyOf(player.id, FiguresOf(player));
  std::shared_lock lock(mutex_);
  return win_.Position(key, figures_);
}

// Each call locks on its own, so a write between two calls can shift the positions they report.
std::optional<int64_t> RankingIndex::LevelAt(int64_t idx) const {
  std::shared_lock lock(mutex_);
  return level_.At(idx);
}

std::optional<int64_t> RankingIndex::WinAt(int64_t idx) const {
  std::shared_lock lock(mutex_);
  return win_.At(idx);
}

size_t RankingIndex::MemoryBytes() const {
  std::shared_lock lock(mutex_);
  return figures_.MemoryBytes() + level_.MemoryBytes() + win_.MemoryBytes();
}

}  // namespace quellor::server
