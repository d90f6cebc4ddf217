/*
 * Turns the members of one JSON object into typed values and gathers complaints about those of the
 * wrong type. The typed reads look their key up through Raw, fall back to a default when it is
 * absent, and pass a type mismatch to Error before giving a default as well. Reading therefore
 * goes on after a bad field, and one pass can collect several errors in the caller's list. Node,
 * resource store and error list are borrowed and must outlive the reader.
 */
#include "engine/layout_fields.h"

#include <nlohmann/json.hpp>

#include "engine/component.h"
#include "engine/resource_store.h"
#include "engine/rich_text.h"

namespace engine {

using nlohmann::json;

// Component types that read no fields inherit this, so the loader can call Configure on whatever
// the registry makes.
void Component::Configure(const LayoutFields&) {}

LayoutFields::LayoutFields(const json& node, std::string where, ResourceStore* resources,
                           std::vector<std::string>& errors)
    : node_(node), where_(std::move(where)), resources_(resources), errors_(errors) {}

// The pointer leads into node_, so it is good only while that JSON is unchanged. A key holding
// JSON null still counts as present: Float reports it as a wrong type, while Sprite and Clip take
// it as no resource.
const json* LayoutFields::Raw(std::string_view key) const {
  if (!node_.is_object()) return nullptr;
  auto it = node_.find(key);
  return it == node_.end() ? nullptr : &*it;
}

bool LayoutFields::Has(std::string_view key) const { return Raw(key) != nullptr; }

void LayoutFields::Error(std::string_view key, std::string_view message) const {
  errors_.push_back(where_ + ": field \"" + std::string(key) + "\" " + std::string(message));
}

float LayoutFields::Float(std::string_view key, float fallback) const {
  const json* v = Raw(key);
  if (!v) return fallback;
  if (!v->is_number()) { Error(key, "must be a number"); return fallback; }
  return v->get<float>();
}

int LayoutFields::Int(std::string_view key, int fallback) const {
  const json* v = Raw(key);
  if (!v) return fallback;
  // A number written as 2.0 is a float to the JSON library and is refused here, though Float takes
  // both 2 and 2.0.
  if (!v->is_number_integer()) { Error(key, "must be an integer"); return fallback; }
  return v->get<int>();
}

bool LayoutFields::Bool(std::string_view key, bool fallback) const {
  const json* v = Raw(key);
  if (!v) return fallback;
  if (!v->is_boolean()) { Error(key, "must be true or false"); return fallback; }
  return v->get<bool>();
}

std::string LayoutFields::String(std::string_view key, std::string fallback) const {
  const json* v = Raw(key);
  if (!v) return fallback;
  if (!v->is_string()) { Error(key, "must be a string"); return fallback; }
  return v->get<std::string>();
}

std::vector<std::string> LayoutFields::Strings(std::string_view key) const {
  std::vector<std::string> out;
  const json* v = Raw(key);
  if (!v) return out;
  if (!v->is_array()) { Error(key, "must be a list of strings"); return out; }
  for (const auto& e : *v) {
    // One bad element drops the elements already read, so callers get the whole list or an empty
    // one, with a single error.
    if (!e.is_string()) { Error(key, "must be a list of strings"); return {}; }
    out.push_back(e.get<std::string>());
  }
  return out;
}

std::vector<float> LayoutFields::Floats(std::string_view key) const {
  std::vector<float> out;
  const json* v = Raw(key);
  if (!v) return out;
  if (!v->is_array()) { Error(key, "must be a list of numbers"); return out; }
  for (const auto& e : *v) {
    if (!e.is_number()) { Error(key, "must be a list of numbers"); return {}; }
    out.push_back(e.get<float>());
  }
  return out;
}

Vec2 LayoutFields::GetVec2(std::string_view key, Vec2 fallback) const {
  const json* v = Raw(key);
  if (!v) return fallback;
  // The size test comes before the indexing, since reading past the end of a const array is
  // undefined.
  if (!v->is_array() || v->size() != 2 || !(*v)[0].is_number() || !(*v)[1].is_number()) {
    Error(key, "must be [x, y]");
    return fallback;
  }
  return {(*v)[0].get<float>(), (*v)[1].get<float>()};
}

Vec3 LayoutFields::GetVec3(std::string_view key, Vec3 fallback) const {
  const json* v = Raw(key);
  if (!v) return fallback;
  bool ok = v->is_array() && (v->size() == 2 || v->size() == 3);
  if (ok)
    for (const auto& e : *v) ok = ok && e.is_number();
  if (!ok) { Error(key, "must be [x, y] or [x, y, z]"); return fallback; }
  // A missing third value becomes 1, which suits scales: [2, 3] gives (2, 3, 1).
  return {(*v)[0].get<float>(), (*v)[1].get<float>(), v->size() == 3 ? (*v)[2].get<float>() : 1.0f};
}

Color LayoutFields::GetColor(std::string_view key, Color fallback) const {
  const json* v = Raw(key);
  if (!v) return fallback;
  if (v->is_string()) {
    Color c;
    // A string that does not parse falls through to the error shared with the malformed arrays.
    if (ParseColor(v->get<std::string>(), c)) return c;
  } else if (v->is_array() && (v->size() == 3 || v->size() == 4)) {
    bool ok = true;
    for (const auto& e : *v) ok = ok && e.is_number();
    if (ok)
      return {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>(),
              v->size() == 4 ? (*v)[3].get<float>() : 1.0f};
  }
  Error(key, "must be [r, g, b, a] or \"#RRGGBBAA\"");
  return fallback;
}

SpriteRef LayoutFields::Sprite(std::string_view key) const {
  const json* v = Raw(key);
  if (!v || v->is_null()) return nullptr;
  if (!v->is_string()) { Error(key, "must be a sprite path"); return nullptr; }
  return resources_ ? resources_->LoadSprite(v->get<std::string>()) : nullptr;
}

std::vector<SpriteRef> LayoutFields::Sprites(std::string_view key) const {
  std::vector<SpriteRef> out;
  // A null is kept in its slot, so result i belongs to path i.
  for (const auto& path : Strings(key)) out.push_back(resources_ ? resources_->LoadSprite(path) : nullptr);
  return out;
}

AudioClipRef LayoutFields::Clip(std::string_view key) const {
  const json* v = Raw(key);
  if (!v || v->is_null()) return nullptr;
  if (!v->is_string()) { Error(key, "must be a sound clip path"); return nullptr; }
  return resources_ ? resources_->LoadClip(v->get<std::string>()) : nullptr;
}

std::vector<AudioClipRef> LayoutFields::Clips(std::string_view key) const {
  std::vector<AudioClipRef> out;
  for (const auto& path : Strings(key)) out.push_back(resources_ ? resources_->LoadClip(path) : nullptr);
  return out;
}

}  // namespace engine
