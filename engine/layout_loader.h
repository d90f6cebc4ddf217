#pragma once
// Builds objects from JSON layouts. A layout node:
//   {"name": "OK_Button",            required; "{0}" is replaced by the repeat index
//    "active": true,                 own flag (default true)
//    "canvas": false,                the root of the 800-wide reference space
//    "survives": false,              kept across scene loads (roots only)
//    "rect": {"anchor_min": [x, y], "anchor_max": [x, y], "pivot": [x, y],
//             "position": [x, y], "size": [w, h], "offset_min": [x, y],
//             "offset_max": [x, y], "stretch": true, "scale": [x, y(, z)],
//             "rotation": deg, "z": z},
//    "components": [{"type": "Image", ...fields...}, {"type": "TMy_Window", ...}],
//    "children": [ ...nodes... ],
//    "repeat": 12 | {"from": 0, "count": 12},   copies named with {0} = index
//    "step": [dx, dy],               anchored-position step between copies
//    "include": "Window/Other"}      start from another layout, then apply this node
// "size" is size_delta (the element's size when its anchors meet); offsets are applied
// after position and size. A scene file is {"objects": [nodes...]}.
//
// Loading fails as a whole, leaving nothing behind, on malformed JSON, an unknown
// component type, a wrong field type or an unknown node key; the error names the file
// and the node path. Objects get their OnCreate calls after the whole layout is built.

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace engine {

class World;
class GameObject;
class ResourceStore;
class ComponentRegistry;

class LayoutLoader {
 public:
  LayoutLoader(World& world, ResourceStore& resources, const ComponentRegistry& registry);

  // The layout resource at path, under parent (null: as a root). Returns the object (the
  // first copy when the root node repeats), or null with error.
  GameObject* Instantiate(std::string_view path, GameObject* parent, std::string& error);
  GameObject* Instantiate(const nlohmann::json& node, const std::string& file,
                          GameObject* parent, std::string& error);
  // The objects of a scene file as roots; false with error when any fails.
  bool BuildScene(const nlohmann::json& scene, const std::string& file, std::string& error);

 private:
  World& world_;
  ResourceStore& resources_;
  const ComponentRegistry& registry_;
};

}  // namespace engine
