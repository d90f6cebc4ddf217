#pragma once
// The profile-picture cache on the device: "user/" in the temporary cache folder, one
// 100 x 100 PNG per picture address, named by the MD5 of the address. Its size on disk
// is bounded: after each write the oldest files (by last use) go until it fits. A
// file that does not decode as a 100 x 100 picture is removed and counts as a miss.
// The file work runs on the picture worker; the few sprites shown lately are also kept
// in memory, so a list that scrolls back does not read them again.

#include <cstdint>
#include <filesystem>
#include <list>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "engine/image_codec.h"
#include "engine/picture.h"
#include "engine/sprite.h"

struct TProFile_Settings {
  // Bytes the cache may hold on disk.
  std::uintmax_t cache_bytes = 8u << 20;
  // Larger downloads are refused (default picture).
  std::size_t max_download_bytes = 2u << 20;
  // Pictures of more pixels are refused before decoding.
  int64_t max_pixels = 2048 * 2048;
  // Sprites kept in memory.
  std::size_t memory_sprites = 128;
  // Base address of Facebook's Graph API; a picture address under it is asked for the
  // final picture's address first.
  std::string facebook_graph_url = "https://graph.facebook.com/";
};

class TProFile_Cache {
 public:
  static constexpr int Picture_Size = 100;

  static TProFile_Settings& Settings();

  // The cache folder of the current engine, and the file of an address in it.
  static std::filesystem::path Folder();
  static std::filesystem::path File_For(const std::string& url);

  // ---- worker side (any thread; no engine use) ----

  // The cached picture; nothing for a missing file, and for an unreadable one, which is
  // removed. A hit counts as a use for the bound.
  static std::optional<engine::Picture> Read(engine::ImageCodec& codec, const std::filesystem::path& file);
  // Decodes a download (refusing more than max_pixels), scales it to 100 x 100, writes
  // it as PNG and trims the folder to cache_bytes. Nothing when it is not a picture.
  static std::optional<engine::Picture> Store(engine::ImageCodec& codec, const std::filesystem::path& file,
                                              std::span<const uint8_t> bytes, int64_t max_pixels,
                                              std::uintmax_t cache_bytes);
  // Removes the least recently used files of folder until the rest fit in bytes.
  static void Trim(const std::filesystem::path& folder, std::uintmax_t bytes);

  // ---- main thread ----

  static engine::SpriteRef Remembered(const std::string& url);
  static void Remember(const std::string& url, engine::SpriteRef sprite);
  // Forgets the sprites in memory and the settings (tests).
  static void Reset();

 private:
  struct TMemory {
    std::list<std::string> order;  // most recent first
    std::unordered_map<std::string, std::pair<engine::SpriteRef, std::list<std::string>::iterator>> sprites;
  };
  static TMemory& Memory();
};
