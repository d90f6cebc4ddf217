#pragma once
// Resources loaded by path, such as "Window/Message_Toast", "Bgm/Title", "flags/tw" or
// "text/en_US/Text": files under the resource roots (assets/resources first), found by
// trying the known extensions. Layouts are .json, sprites .png/.jpg, clips
// .wav/.ogg/.mp3, texts .ini/.txt. Paths are relative, with "/" separators and no "..".
// A missing resource gives nullopt/null and one debug-log line.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio_clip.h"
#include "engine/sprite.h"

namespace engine {

class ImageCodec;

class ResourceStore {
 public:
  ResourceStore(std::vector<std::filesystem::path> roots, ImageCodec* codec);

  void AddRoot(std::filesystem::path root) { roots_.push_back(std::move(root)); }
  const std::vector<std::filesystem::path>& Roots() const { return roots_; }
  void SetCodec(ImageCodec* codec) { codec_ = codec; }
  // How clips are made from files (the audio backend); by default a clip with the
  // path and an unknown length.
  void SetClipLoader(std::function<AudioClipRef(const std::filesystem::path&, std::string name)> loader) {
    clip_loader_ = std::move(loader);
  }

  // The file for a resource path with one of the extensions (".json" ...), if any.
  std::optional<std::filesystem::path> Locate(std::string_view path,
                                              const std::vector<std::string>& extensions) const;

  std::optional<std::string> LoadText(std::string_view path) const;
  SpriteRef LoadSprite(std::string_view path);
  AudioClipRef LoadClip(std::string_view path);
  // A parsed layout; on failure null and error names the file and the reason.
  std::shared_ptr<const nlohmann::json> LoadLayout(std::string_view path, std::string& error);
  // Every layout resource path under the roots ("Window/Message_Toast", ...).
  std::vector<std::string> ListLayouts() const;

  // Largest picture a sprite may be decoded from.
  int64_t max_picture_pixels = 4096 * 4096;

  static bool IsSafePath(std::string_view path);
  static std::optional<std::string> ReadFile(const std::filesystem::path& file);
  // Parses a JSON layout text; null on failure, with error "file: reason".
  static std::shared_ptr<const nlohmann::json> ParseLayout(const std::string& text,
                                                           const std::string& file_name,
                                                           std::string& error);

 private:
  std::vector<std::filesystem::path> roots_;
  ImageCodec* codec_;
  std::function<AudioClipRef(const std::filesystem::path&, std::string)> clip_loader_;
  std::map<std::string, SpriteRef, std::less<>> sprites_;
  std::map<std::string, AudioClipRef, std::less<>> clips_;
  std::map<std::string, std::shared_ptr<const nlohmann::json>, std::less<>> layouts_;
};

}  // namespace engine
