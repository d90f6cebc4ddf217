#pragma once
// The fields of one component node of a layout, read by Component::Configure. Each
// typed read checks the JSON type; a wrong type records an error that names the file
// and the node, and the whole layout fails to load. A missing key gives the default.
// Sprites and clips are resource paths; a missing resource gives null (and a log line).

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/audio_clip.h"
#include "engine/geometry.h"
#include "engine/sprite.h"

namespace engine {

class ResourceStore;

class LayoutFields {
 public:
  LayoutFields(const nlohmann::json& node, std::string where, ResourceStore* resources,
               std::vector<std::string>& errors);

  bool Has(std::string_view key) const;
  float Float(std::string_view key, float fallback) const;
  int Int(std::string_view key, int fallback) const;
  bool Bool(std::string_view key, bool fallback) const;
  std::string String(std::string_view key, std::string fallback = {}) const;
  std::vector<std::string> Strings(std::string_view key) const;
  std::vector<float> Floats(std::string_view key) const;
  Vec2 GetVec2(std::string_view key, Vec2 fallback) const;
  Vec3 GetVec3(std::string_view key, Vec3 fallback) const;
  // [r, g, b] or [r, g, b, a] in 0..1, or "#RRGGBB[AA]".
  Color GetColor(std::string_view key, Color fallback) const;
  SpriteRef Sprite(std::string_view key) const;
  std::vector<SpriteRef> Sprites(std::string_view key) const;
  AudioClipRef Clip(std::string_view key) const;
  std::vector<AudioClipRef> Clips(std::string_view key) const;
  // The raw value, or null when absent.
  const nlohmann::json* Raw(std::string_view key) const;

  // Records an error about key (the loader reports it with the file and node).
  void Error(std::string_view key, std::string_view message) const;
  const std::string& Where() const { return where_; }

 private:
  const nlohmann::json& node_;
  std::string where_;
  ResourceStore* resources_;
  std::vector<std::string>& errors_;
};

}  // namespace engine
