/*
 * Keeps profile pictures in two layers: scaled PNG files in a cache folder, and a small set of
 * sprites in memory. Read() and Store() do the file work and get codec, path and limits as
 * arguments, while the sprite functions belong to the main thread. Store() ends with Trim(), which
 * sorts the files by the write time that Read() refreshes on a hit. The sprite layer pairs a map
 * with a list in order of use, and the two must change together.
 */
#include "account/profile_cache.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/helper_digest.h"
#include "common/state_reset.h"
#include "engine/engine.h"

namespace fs = std::filesystem;

namespace {
const quellor::StateReset kProFile_Cache_Reset("TProFile_Cache", [] { TProFile_Cache::Reset(); });
}  // namespace

TProFile_Settings& TProFile_Cache::Settings() {
  static TProFile_Settings settings;
  return settings;
}

fs::path TProFile_Cache::Folder() { return engine::Engine::Current().Paths().cache / "user"; }

fs::path TProFile_Cache::File_For(const std::string& url) { return Folder() / THelper::MD5Hash(url); }

std::optional<engine::Picture> TProFile_Cache::Read(engine::ImageCodec& codec, const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::string error;
  // The limit is 100 * 100 = 10000 pixels, the size Store() writes.
  auto picture = engine::DecodePicture(codec, bytes, int64_t{Picture_Size} * Picture_Size, error);
  std::error_code ec;
  if (!picture || picture->Width() != Picture_Size || picture->Height() != Picture_Size) {
    // Truncated or foreign: fetched again rather than shown broken.
    fs::remove(file, ec);
    return std::nullopt;
  }
  fs::last_write_time(file, fs::file_time_type::clock::now(), ec);
  return picture;
}

std::optional<engine::Picture> TProFile_Cache::Store(engine::ImageCodec& codec, const fs::path& file,
                                                     std::span<const uint8_t> bytes, int64_t max_pixels,
                                                     std::uintmax_t cache_bytes) {
  std::string error;
  auto picture = engine::DecodePicture(codec, bytes, max_pixels, error);
  if (!picture || picture->Empty()) return std::nullopt;
  engine::Picture scaled = picture->Scaled(Picture_Size, Picture_Size);
  if (auto png = codec.EncodePng(scaled)) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // Written aside and renamed, so that a reader never meets half a file.
    const fs::path part = file.string() + ".part";
    {
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
      out.close();
      // Tested after close(), because buffered bytes may reach the disk only then and a full disk
      // shows up as a failed stream. The caller still gets the scaled picture; it is just not
      // cached.
      if (!out) {
        fs::remove(part, ec);
        return scaled;
      }
    }
    fs::rename(part, file, ec);
    if (ec) fs::remove(part, ec);
    Trim(file.parent_path(), cache_bytes);
  }
  return scaled;
}

void TProFile_Cache::Trim(const fs::path& folder, std::uintmax_t bytes) {
  struct TEntry {
    fs::file_time_type used;
    std::uintmax_t size;
    fs::path path;
  };
  std::vector<TEntry> entries;
  std::uintmax_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    TEntry e{it->last_write_time(ec), it->file_size(ec), it->path()};
    // An entry whose size cannot be read is left out; the next increment(ec) resets ec, so the
    // walk goes on.
    if (ec) continue;
    total += e.size;
    entries.push_back(std::move(e));
  }
  if (total <= bytes) return;
  std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.used < b.used; });
  // Oldest first. With a bound of 100 and sizes 60, 30 and 40 the total is 130; removing the 60
  // leaves 70 and the loop stops.
  for (const auto& e : entries) {
    if (total <= bytes) break;
    if (fs::remove(e.path, ec)) total -= e.size;
  }
}

TProFile_Cache::TMemory& TProFile_Cache::Memory() {
  static TMemory memory;
  return memory;
}

engine::SpriteRef TProFile_Cache::Remembered(const std::string& url) {
  auto& m = Memory();
  auto it = m.sprites.find(url);
  if (it == m.sprites.end()) return nullptr;
  // splice moves the node without invalidating iterators, so the one stored in the map stays good.
  m.order.splice(m.order.begin(), m.order, it->second.second);
  return it->second.first;
}

void TProFile_Cache::Remember(const std::string& url, engine::SpriteRef sprite) {
  auto& m = Memory();
  if (auto it = m.sprites.find(url); it != m.sprites.end()) {
    it->second.first = std::move(sprite);
    m.order.splice(m.order.begin(), m.order, it->second.second);
    return;
  }
  m.order.push_front(url);
  m.sprites.emplace(url, std::make_pair(std::move(sprite), m.order.begin()));
  // At least one sprite is kept, so a setting of 0 does not drop the one just added. The map entry
  // goes first, as its key is read from the list's last node.
  while (m.sprites.size() > std::max<std::size_t>(1, Settings().memory_sprites)) {
    m.sprites.erase(m.order.back());
    m.order.pop_back();
  }
}

void TProFile_Cache::Reset() {
  auto& m = Memory();
  m.sprites.clear();
  m.order.clear();
  Settings() = TProFile_Settings();
}
