/*
 * Keeps players' rows and page counts in maps split into shards by id, each entry packed into a
 * single block of bytes. A look-up locks the player's shard, unpacks the entry and copies out the
 * row or the pages; a change unpacks it, edits it and packs it again. Writers also raise the
 * shard's generation under that lock. A fill is dropped when the generation has moved since the
 * reader called Generations(), so that call must come before the reader's database read.
 */
#include "server/player_cache.h"

#include <cstring>

namespace quellor::server {
namespace {

// Little-endian base-128 numbers, signed ones zigzagged; doubles as their 8 bytes.
class Writer {
 public:
  // Seven bits go in each byte, lowest first, with the top bit set on all but the last. 300 gives
  // 0xAC, then 300 >> 7 = 2 gives 0x02.
  void Unsigned(uint64_t v) {
    while (v >= 0x80) {
      out_.push_back(static_cast<char>(v | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<char>(v));
  }
  // The sign moves to the lowest bit so that small negatives stay short: 3 becomes 6 and -3
  // becomes 5, one byte each, where a plain cast of -3 would need ten.
  void Signed(int64_t v) { Unsigned((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
  void Real(double v) {
    char bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    out_.append(bytes, sizeof v);
  }
  void Text(const std::string& s) {
    Unsigned(s.size());
    out_ += s;
  }
  const std::string& Bytes() const { return out_; }

 private:
  std::string out_;
};

// Reads values back in the order a Writer wrote them. It holds only a view, so the bytes must
// outlive it.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  uint64_t Unsigned() {
    uint64_t v = 0;
    // Running out of input ends the number early; a read that starts at the end gives 0.
    for (int shift = 0; at_ < in_.size(); shift += 7) {
      const auto byte = static_cast<unsigned char>(in_[at_++]);
      v |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if (!(byte & 0x80)) break;
    }
    return v;
  }
  int64_t Signed() {
    const uint64_t u = Unsigned();
    // Undoes the zigzag: 5 gives 2 ^ -1 = -3, and 6 gives 3 ^ 0 = 3.
    return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
  }
  int Int() { return static_cast<int>(Signed()); }
  double Real() {
    double v = 0;
    if (at_ + sizeof v <= in_.size()) std::memcpy(&v, in_.data() + at_, sizeof v);
    at_ += sizeof v;
    return v;
  }
  std::string Text() {
    const size_t n = std::min<size_t>(Unsigned(), in_.size() - std::min(at_, in_.size()));
    std::string s(in_.substr(at_, n));
    at_ += n;
    return s;
  }

 private:
  std::string_view in_;
  size_t at_ = 0;
};

}  // namespace

PackedBytes::PackedBytes(const std::string& bytes) {
  const auto n = static_cast<uint32_t>(bytes.size());
  // The block can start uninitialised because the two copies below fill all of it.
  data_ = std::make_unique_for_overwrite<char[]>(sizeof n + bytes.size());
  std::memcpy(data_.get(), &n, sizeof n);
  std::memcpy(data_.get() + sizeof n, bytes.data(), bytes.size());
}

// The view points into this object's block, so it must not be used after the value is replaced or
// dropped. Without a block it is empty, which Unpack turns into an empty entry.
std::string_view PackedBytes::View() const {
  if (!data_) return {};
  uint32_t n = 0;
  std::memcpy(&n, data_.get(), sizeof n);
  return {data_.get() + sizeof n, n};
}

size_t PackedBytes::HeapSize() const { return data_ ? HeapBytes(sizeof(uint32_t) + View().size()) : 0; }

PackedBytes PlayerCache::Pack(const Entry& entry) {
  Writer w;
  // Says which halves follow: 1 for the row, 2 for the pages, 3 for both. page_size is written
  // only with the pages, so an entry without them unpacks with page_size 0.
  w.Unsigned((entry.player ? 1u : 0u) | (entry.pages ? 2u : 0u));
  if (const auto& p = entry.player) {
    // No field carries a tag, so one added, dropped or moved here needs the same change at the
    // same place in Unpack.
    w.Signed(p->id);
    w.Text(p->nickname);
    w.Text(p->image_name);
    w.Text(p->os);
    w.Text(p->country);
    w.Signed(p->hints);
    w.Unsigned(p->admin ? 1 : 0);
    w.Signed(p->remove_ad_flag);
    w.Signed(p->remove_ad_time);
    w.Signed(p->remove_ad_day);
    w.Text(p->login_name);
    w.Text(p->key_hash);
    w.Signed(p->created_at);
    w.Signed(p->login_at);
    w.Signed(p->free_hint_day);
    w.Signed(p->free_hint_count);
    w.Signed(p->stars_total);
    w.Signed(p->level_top);
    w.Real(p->time_total);
    w.Signed(p->level_reach_at);
    w.Signed(p->wins);
    w.Real(p->win_time);
    w.Signed(p->win_reach_at);
    w.Signed(p->cleared_count);
  }
  if (entry.pages) {
    w.Signed(entry.page_size);
    w.Unsigned(entry.pages->size());
    for (const auto& c : *entry.pages) {
      w.Signed(c.page);
      w.Signed(c.cleared);
    }
  }
  return PackedBytes(w.Bytes());
}

PlayerCache::Entry PlayerCache::Unpack(std::string_view bytes) {
  Entry entry;
  if (bytes.empty()) return entry;
  Reader r(bytes);
  const uint64_t has = r.Unsigned();
  if (has & 1) {
    Player& p = entry.player.emplace();
    p.id = r.Signed();
    p.nickname = r.Text();
    p.image_name = r.Text();
    p.os = r.Text();
    p.country = r.Text();
    p.hints = r.Int();
    p.admin = r.Unsigned() != 0;
    p.remove_ad_flag = r.Int();
    p.remove_ad_time = r.Signed();
    p.remove_ad_day = r.Int();
    p.login_name = r.Text();
    p.key_hash = r.Text();
    p.created_at = r.Signed();
    p.login_at = r.Signed();
    p.free_hint_day = r.Signed();
    p.free_hint_count = r.Int();
    p.stars_total = r.Int();
    p.level_top = r.Int();
    p.time_total = r.Real();
    p.level_reach_at = r.Signed();
    p.wins = r.Int();
    p.win_time = r.Real();
    p.win_reach_at = r.Signed();
    p.cleared_count = r.Int();
  }
  if (has & 2) {
    entry.page_size = r.Int();
    auto& pages = entry.pages.emplace(r.Unsigned());
    for (auto& c : pages) {
      c.page = r.Int();
      c.cleared = r.Int();
    }
  }
  return entry;
}

// On a 64-bit build the fixed part is 8 + 8 + 12 + 8 = 36 bytes. An entry packed into 100 bytes
// adds HeapBytes(104) = 112, so it weighs 148.
size_t PlayerCache::Weigh::operator()(int64_t, const PackedBytes& value) const {
  // The map's node and about two table slots, and the packed bytes.
  return sizeof(int64_t) + sizeof(PackedBytes) + 3 * sizeof(uint32_t) + 2 * sizeof(uint32_t) + value.HeapSize();
}

PlayerCache::PlayerCache(size_t capacity_bytes) {
  // The extra byte keeps a shard's capacity above zero even when fewer than 64 bytes are asked
  // for. Shards sit behind pointers because their mutex and atomic cannot be moved when the vector
  // grows.
  for (size_t i = 0; i < kShards; ++i) shards_.push_back(std::make_unique<Shard>(capacity_bytes / kShards + 1));
}

// The counts are loaded one after another without a lock, so they are no snapshot across shards. A
// fill compares just its own shard's count, so it needs none.
PlayerCache::GenerationCounts PlayerCache::Generations() const {
  GenerationCounts out;
  for (size_t i = 0; i < kShards; ++i) out[i] = shards_[i]->generation.load(std::memory_order_acquire);
  return out;
}

// The caller must hold the shard's lock. Unpack copies everything out first, so f works on its own
// Entry and the stored bytes may be replaced afterwards.
template <class F>
void PlayerCache::Change(Shard& shard, int64_t id, F&& f) {
  const PackedBytes* found = shard.entries.Find(id);
  Entry entry = found ? Unpack(found->View()) : Entry{};
  f(entry);
  // An entry left with neither half is removed instead of taking up room in the map.
  if (!entry.player && !entry.pages) {
    shard.entries.Erase(id);
    return;
  }
  shard.entries.Put(id, Pack(entry));
}

std::optional<Player> PlayerCache::Find(int64_t id) const {
  Shard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  const PackedBytes* found = shard.entries.Find(id);
  std::optional<Player> player = found ? Unpack(found->View()).player : std::nullopt;
  // An entry that holds only pages counts as a miss here, since the caller still has to read the
  // row.
  ++(player ? shard.hits : shard.misses);
  return player;
}

std::optional<std::vector<PageCount>> PlayerCache::FindPages(int64_t id, int page_size) const {
  Shard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  const PackedBytes* found = shard.entries.Find(id);
  Entry entry = found ? Unpack(found->View()) : Entry{};
  // Counts made for another page size divide the levels differently, so they are a miss even
  // though pages are present.
  const bool hit = entry.page_size == page_size && entry.pages;
  ++(hit ? shard.hits : shard.misses);
  if (!hit) return std::nullopt;
  return std::move(entry.pages);
}

void PlayerCache::Fill(const Player& player, const GenerationCounts& generations) {
  Shard& shard = ShardOf(player.id);
  std::lock_guard lock(shard.mutex);
  // Checked under the lock that writers hold while they bump, so no write can slip in between this
  // test and the store. If the reader took 5 and a Put has since made it 6, the row is dropped. A
  // fill does not bump, so readers do not cancel each other.
  if (shard.generation.load(std::memory_order_acquire) != generations[IndexOf(player.id)]) return;
  Change(shard, player.id, [&](Entry& e) { e.player = player; });
}

void PlayerCache::FillPages(int64_t id, int page_size, std::vector<PageCount> pages,
                              const GenerationCounts& generations) {
  Shard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  if (shard.generation.load(std::memory_order_acquire) != generations[IndexOf(id)]) return;
  Change(shard, id, [&](Entry& e) {
    e.page_size = page_size;
    e.pages = std::move(pages);
  });
}

void PlayerCache::Put(const Player& player) {
  Shard& shard = ShardOf(player.id);
  std::lock_guard lock(shard.mutex);
  // Only the row is replaced; pages already kept stay until ForgetPages or Forget.
  Change(shard, player.id, [&](Entry& e) { e.player = player; });
  Bump(shard);
}

void PlayerCache::ForgetPages(int64_t id) {
  Shard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  if (shard.entries.Find(id)) Change(shard, id, [](Entry& e) { e.pages.reset(); });
  // Bumped even when the player has no entry: a reader may have read the old counts already and
  // not yet called FillPages.
  Bump(shard);
}

void PlayerCache::Forget(int64_t id) {
  Shard& shard = ShardOf(id);
  std::lock_guard lock(shard.mutex);
  shard.entries.Erase(id);
  // As in ForgetPages, the bump stops a reader from bringing back what it read before this call.
  Bump(shard);
}

size_t PlayerCache::Size() const {
  return SumOverShards(shards_, [](const Shard& shard) { return shard.entries.Size(); });
}

// Capacity is enforced by each shard alone, so a busy shard can drop players while this total is
// still below Capacity().
size_t PlayerCache::Weight() const {
  return SumOverShards(shards_, [](const Shard& shard) { return shard.entries.Weight(); });
}

size_t PlayerCache::Capacity() const {
  size_t n = 0;
  for (const auto& shard : shards_) n += shard->entries.Capacity();
  return n;
}

}  // namespace quellor::server
