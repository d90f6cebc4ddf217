/*
 * Turns a relative resource path into a file, and the file into text, a sprite, a clip or parsed
 * JSON. The loaders all go through Locate, which checks the path and then searches the roots in
 * order. Sprites, clips and layouts are kept in maps under the path as given, so repeated requests
 * share one object, while text is read afresh on each call. Failures are not cached, so a file
 * that appears later is found by the next request. Entries already cached stay as they are when
 * the roots, codec or clip loader change.
 */
#include "engine/resource_store.h"

#include <fstream>
#include <sstream>

#include "common/debug_log.h"
#include "engine/image_codec.h"

namespace engine {
namespace {

const std::vector<std::string> kLayoutExt = {".json"};
const std::vector<std::string> kSpriteExt = {".png", ".jpg", ".jpeg"};
const std::vector<std::string> kClipExt = {".wav", ".ogg", ".mp3"};
// The empty entry lets a path that already carries its own extension match as it stands. It is
// tried last, so "Text" prefers "Text.ini".
const std::vector<std::string> kTextExt = {".ini", ".txt", ""};

// The 9-slice borders beside a picture ("Button.slice": left top right bottom pixels).
// None when the file is missing; a line that does not fit the picture is logged and ignored.
Sprite::Borders ReadSliceBorders(const std::filesystem::path& file, int width, int height, std::string_view path) {
  std::ifstream in(file);
  if (!in) return {};
  Sprite::Borders b;
  // Opposite borders are checked together: at width 100, left 60 and right 50 are refused because
  // they add up to 110.
  if (!(in >> b.left >> b.top >> b.right >> b.bottom) || b.left < 0 || b.top < 0 || b.right < 0 || b.bottom < 0 ||
      b.left + b.right > width || b.top + b.bottom > height) {
    quellor::DebugLog("Sprite " + std::string(path) + ": slice borders unusable, drawn whole");
    return {};
  }
  return b;
}

}  // namespace

ResourceStore::ResourceStore(std::vector<std::filesystem::path> roots, ImageCodec* codec)
    : roots_(std::move(roots)), codec_(codec) {}

bool ResourceStore::IsSafePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
      path.find('\0') != std::string_view::npos)
    return false;
  size_t start = 0;
  // The bound is <= so that a trailing slash is caught: for "a/" start becomes 2, equal to the
  // size, and one more pass sees an empty part.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string_view part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

std::optional<std::filesystem::path> ResourceStore::Locate(
    std::string_view path, const std::vector<std::string>& extensions) const {
  if (!IsSafePath(path)) return std::nullopt;
  // Root order outranks extension order: "x.jpg" in the first root wins over "x.png" in the
  // second.
  for (const auto& root : roots_) {
    for (const auto& ext : extensions) {
      // The extension is appended rather than replaced, so a dot in the name survives: "a.b"
      // becomes "a.b.png".
      std::filesystem::path file = root / (std::string(path) + ext);
      std::error_code ec;
      if (std::filesystem::is_regular_file(file, ec)) return file;
    }
  }
  return std::nullopt;
}

std::optional<std::string> ResourceStore::ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  // An empty file inserts nothing and sets the fail bit on out, not on in, so it gives an empty
  // string and not nullopt.
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}

std::optional<std::string> ResourceStore::LoadText(std::string_view path) const {
  auto file = Locate(path, kTextExt);
  if (!file) {
    quellor::DebugLog("Resource not found: " + std::string(path));
    return std::nullopt;
  }
  return ReadFile(*file);
}

SpriteRef ResourceStore::LoadSprite(std::string_view path) {
  if (auto it = sprites_.find(path); it != sprites_.end()) return it->second;
  auto file = Locate(path, kSpriteExt);
  if (!file) {
    quellor::DebugLog("Sprite not found: " + std::string(path));
    return nullptr;
  }
  auto bytes = ReadFile(*file);
  // The codec is dereferenced below, so a store without one has to stop here.
  if (!bytes || !codec_) {
    quellor::DebugLog("Sprite unreadable: " + std::string(path));
    return nullptr;
  }
  std::string error;
  auto span = std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  auto picture = DecodePicture(*codec_, span, max_picture_pixels, error);
  if (!picture) {
    quellor::DebugLog("Sprite " + std::string(path) + ": " + error);
    return nullptr;
  }
  auto name = std::string(path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1));
  auto whole = Sprite::Whole(std::make_shared<const Picture>(std::move(*picture)), name);
  // A separate Sprite is made so that its border can be filled in before the cache and the caller
  // share it.
  auto sprite = std::make_shared<Sprite>(*whole);
  // The name is derived from the file that was found, so the borders come from the same root and
  // folder as the picture.
  sprite->border = ReadSliceBorders(std::filesystem::path(*file).replace_extension(".slice"), sprite->width, sprite->height, path);
  sprites_.emplace(std::string(path), sprite);
  return sprite;
}

AudioClipRef ResourceStore::LoadClip(std::string_view path) {
  if (auto it = clips_.find(path); it != clips_.end()) return it->second;
  auto file = Locate(path, kClipExt);
  if (!file) {
    quellor::DebugLog("Clip not found: " + std::string(path));
    return nullptr;
  }
  std::string name(path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1));
  AudioClipRef clip;
  if (clip_loader_) {
    clip = clip_loader_(*file, name);
  } else {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->path = file->string();
    clip = c;
  }
  // A null from the loader is returned but not stored, so the next request tries again.
  if (clip) clips_.emplace(std::string(path), clip);
  return clip;
}

std::shared_ptr<const nlohmann::json> ResourceStore::ParseLayout(const std::string& text,
                                                                 const std::string& file_name,
                                                                 std::string& error) {
  try {
    return std::make_shared<const nlohmann::json>(nlohmann::json::parse(text));
  } catch (const nlohmann::json::parse_error& e) {
    error = file_name + ": " + e.what();
    return nullptr;
  }
}

std::shared_ptr<const nlohmann::json> ResourceStore::LoadLayout(std::string_view path,
                                                                std::string& error) {
  // A cache hit leaves error untouched, so success has to be judged by the pointer and not by the
  // error text.
  if (auto it = layouts_.find(path); it != layouts_.end()) return it->second;
  auto file = Locate(path, kLayoutExt);
  if (!file) {
    error = std::string(path) + ": no such layout";
    return nullptr;
  }
  auto text = ReadFile(*file);
  if (!text) {
    error = file->string() + ": cannot be read";
    return nullptr;
  }
  auto layout = ParseLayout(*text, file->string(), error);
  if (layout) layouts_.emplace(std::string(path), layout);
  return layout;
}

std::vector<std::string> ResourceStore::ListLayouts() const {
  std::vector<std::string> out;
  for (const auto& root : roots_) {
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) continue;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (!it->is_regular_file(ec) || it->path().extension() != ".json") continue;
      // Gives the form LoadLayout accepts: "Window/A.json" under the root becomes "Window/A". A
      // layout present under two roots is listed twice, although loading it takes the first root's
      // file.
      auto rel = std::filesystem::relative(it->path(), root, ec);
      rel.replace_extension();
      out.push_back(rel.generic_string());
    }
  }
  return out;
}

}  // namespace engine
