/*
 * Builds game objects from JSON nodes by recursion, keeping all of them or none. The public calls
 * set up a Builder and a World::BuildScope; Build creates the object for a node, and Fill applies
 * flags, rectangle and components before calling Build for the children. Errors collect in the
 * Builder while the walk goes on, so a failed load may have made objects by the time it ends. The
 * caller then destroys what was added beyond the sibling count taken beforehand and reports the
 * first error.
 */
#include "engine/layout_loader.h"

#include <nlohmann/json.hpp>

#include "engine/component_registry.h"
#include "engine/layout_fields.h"
#include "engine/resource_store.h"
#include "engine/world.h"

namespace engine {

using nlohmann::json;

namespace {

// Counts nested includes, not nested children, and so ends the recursion of a layout that includes
// itself.
constexpr int kMaxIncludeDepth = 16;

std::string ReplaceIndex(std::string name, int index) {
  const std::string token = "{0}";
  // The search resumes where the number was written, and digits cannot match the token, so the
  // loop ends. "Slot_{0}" with index 3 gives "Slot_3".
  for (size_t at = name.find(token); at != std::string::npos; at = name.find(token, at))
    name.replace(at, token.size(), std::to_string(index));
  return name;
}

struct Builder {
  World& world;
  ResourceStore& resources;
  const ComponentRegistry& registry;
  std::vector<std::string> errors;
  std::vector<GameObject*> built_roots;

  void Fail(const std::string& file, const std::string& path, const std::string& message) {
    errors.push_back(file + ": " + (path.empty() ? "" : path + ": ") + message);
  }

  // Values missing from rect keep what o already has, so a node can adjust part of an included
  // layout's rectangle. A new key must be added both to kKeys and to the reads below, or layouts
  // that use it are refused.
  void ApplyRect(const json& rect, GameObject& o, const std::string& file, const std::string& where) {
    if (!rect.is_object()) { Fail(file, where, "\"rect\" must be an object"); return; }
    static const char* kKeys[] = {"anchor_min", "anchor_max", "pivot", "position", "size",
                                  "offset_min", "offset_max", "stretch", "scale", "rotation", "z"};
    for (auto it = rect.begin(); it != rect.end(); ++it) {
      bool known = false;
      for (const char* k : kKeys) known = known || it.key() == k;
      if (!known) Fail(file, where, "unknown rect key \"" + it.key() + "\"");
    }
    LayoutFields f(rect, file + ": " + where + ": rect", &resources, errors);
    RectTransform& r = o.Rect();
    // Stretch goes first so that the explicit keys can refine it: with "size": [-20, 0] the
    // anchors still span the parent and size_delta ends as (-20, 0).
    if (f.Bool("stretch", false)) r.SetAnchors({0, 0}, {1, 1}), r.size_delta = {0, 0};
    r.anchor_min = f.GetVec2("anchor_min", r.anchor_min);
    r.anchor_max = f.GetVec2("anchor_max", r.anchor_max);
    r.pivot = f.GetVec2("pivot", r.pivot);
    r.anchored_position = f.GetVec2("position", r.anchored_position);
    r.size_delta = f.GetVec2("size", r.size_delta);
    // An absent offset must skip the call, because the {} default would be applied as a real
    // offset.
    if (f.Has("offset_min")) r.SetOffsetMin(f.GetVec2("offset_min", {}));
    if (f.Has("offset_max")) r.SetOffsetMax(f.GetVec2("offset_max", {}));
    r.scale = f.GetVec3("scale", r.scale);
    r.rotation = f.Float("rotation", r.rotation);
    r.z = f.Float("z", r.z);
  }

  // Fills o from node (name already set).
  void Fill(const json& node, GameObject& o, const std::string& file, const std::string& where,
            int depth) {
    // Absent flags are left alone, so those set by an included layout stay in force.
    if (auto it = node.find("active"); it != node.end()) {
      if (it->is_boolean()) o.SetActive(it->get<bool>());
      else Fail(file, where, "\"active\" must be true or false");
    }
    if (auto it = node.find("canvas"); it != node.end()) {
      if (it->is_boolean()) o.SetCanvas(it->get<bool>());
      else Fail(file, where, "\"canvas\" must be true or false");
    }
    if (auto it = node.find("survives"); it != node.end()) {
      if (it->is_boolean()) o.SetSurvivesSceneChange(it->get<bool>());
      else Fail(file, where, "\"survives\" must be true or false");
    }
    if (auto it = node.find("rect"); it != node.end()) ApplyRect(*it, o, file, where);
    if (auto it = node.find("components"); it != node.end()) {
      if (!it->is_array()) {
        Fail(file, where, "\"components\" must be a list");
      } else {
        for (const auto& c : *it) {
          auto type = c.is_object() ? c.find("type") : c.end();
          if (!c.is_object() || type == c.end() || !type->is_string()) {
            Fail(file, where, "a component needs a \"type\" string");
            continue;
          }
          auto component = registry.Make(type->get<std::string>());
          if (!component) {
            Fail(file, where, "unknown component type \"" + type->get<std::string>() + "\"");
            continue;
          }
          // The reference is taken before the move empties the pointer. Attaching first means
          // Configure runs on a component that already has its object.
          Component& ref = *component;
          o.Attach(std::move(component));
          LayoutFields fields(c, file + ": " + where + ": " + type->get<std::string>(), &resources,
                              errors);
          ref.Configure(fields);
          // Read after Configure, so this flag has the last word over whatever Configure did.
          if (auto e = c.find("enabled"); e != c.end() && e->is_boolean()) ref.SetEnabled(e->get<bool>());
        }
      }
    }
    if (auto it = node.find("children"); it != node.end()) {
      if (!it->is_array()) Fail(file, where, "\"children\" must be a list");
      else
        for (const auto& child : *it) Build(child, &o, file, where, depth);
    }
  }

  // Builds node (and its copies) under parent; returns the first object.
  GameObject* Build(const json& node, GameObject* parent, const std::string& file,
                    const std::string& parent_path, int depth) {
    if (!node.is_object()) {
      Fail(file, parent_path, "a node must be an object");
      return nullptr;
    }
    static const char* kKeys[] = {"name", "active", "canvas", "survives", "rect", "components",
                                  "children", "repeat", "step", "include", "comment"};
    auto name_it = node.find("name");
    // Stays empty for a missing or non-string name, so that where exists for the messages issued
    // before the name is checked.
    std::string base_name = name_it != node.end() && name_it->is_string() ? name_it->get<std::string>() : "";
    std::string where = parent_path.empty() ? base_name : parent_path + "/" + base_name;
    for (auto it = node.begin(); it != node.end(); ++it) {
      bool known = false;
      for (const char* k : kKeys) known = known || it.key() == k;
      if (!known) Fail(file, where, "unknown key \"" + it.key() + "\"");
    }
    int from = 0, count = 1;
    bool repeated = false;
    // A bare count numbers the copies from 0; {"from": 3, "count": 2} makes copies 3 and 4.
    if (auto it = node.find("repeat"); it != node.end()) {
      repeated = true;
      if (it->is_number_integer()) {
        count = it->get<int>();
      } else if (it->is_object() && it->value("count", json()).is_number_integer()) {
        count = (*it)["count"].get<int>();
        auto f = it->value("from", json(0));
        if (f.is_number_integer()) from = f.get<int>();
        else Fail(file, where, "\"repeat\" \"from\" must be an integer");
      } else {
        Fail(file, where, "\"repeat\" must be a count or {\"from\", \"count\"}");
      }
      // Zero is allowed and builds nothing: a child list or a scene goes on without the node,
      // while Instantiate reports "nothing built" when its root does this.
      if (count < 0 || count > 10000) { Fail(file, where, "\"repeat\" count out of range"); count = 0; }
    }
    Vec2 step;
    if (node.contains("step")) {
      LayoutFields f(node, file + ": " + where, &resources, errors);
      step = f.GetVec2("step", {});
    }
    if (name_it == node.end() && !node.contains("include")) {
      Fail(file, where, "a node needs a \"name\" string");
      return nullptr;
    }
    if (name_it != node.end() && !name_it->is_string()) {
      Fail(file, where, "\"name\" must be a string");
      return nullptr;
    }
    GameObject* first = nullptr;
    for (int i = from; i < from + count; ++i) {
      std::string name = repeated ? ReplaceIndex(base_name, i) : base_name;
      GameObject* o = nullptr;
      if (auto inc = node.find("include"); inc != node.end()) {
        if (!inc->is_string()) { Fail(file, where, "\"include\" must be a layout path"); return nullptr; }
        if (depth >= kMaxIncludeDepth) { Fail(file, where, "layouts include each other too deeply"); return nullptr; }
        std::string error;
        auto layout = resources.LoadLayout(inc->get<std::string>(), error);
        if (!layout) { Fail(file, where, error); return nullptr; }
        // The included file's name and an empty path make its errors point into that file.
        o = Build(*layout, parent, inc->get<std::string>(), "", depth + 1);
        if (!o) return nullptr;
        if (!name.empty()) o->SetName(name);
      } else {
        o = &world.CreateObject(name, parent);
      }
      if (!parent && std::find(built_roots.begin(), built_roots.end(), o) == built_roots.end())
        built_roots.push_back(o);
      // Runs after the include is complete, so this node's values override the included ones and
      // its components and children are added to those already there.
      Fill(node, *o, file, where, depth);
      // Must follow Fill, which sets the position. Subtracting from leaves the first copy in
      // place: with from 3 and step [0, -40], copies 3, 4 and 5 move by 0, -40 and -80 in y.
      o->Rect().anchored_position += step * static_cast<float>(i - from);
      if (!first) first = o;
    }
    return first;
  }
};

}  // namespace

LayoutLoader::LayoutLoader(World& world, ResourceStore& resources, const ComponentRegistry& registry)
    : world_(world), resources_(resources), registry_(registry) {}

GameObject* LayoutLoader::Instantiate(std::string_view path, GameObject* parent, std::string& error) {
  auto layout = resources_.LoadLayout(path, error);
  if (!layout) return nullptr;
  auto file = resources_.Locate(path, {".json"});
  return Instantiate(*layout, file ? file->string() : std::string(path), parent, error);
}

GameObject* LayoutLoader::Instantiate(const json& node, const std::string& file, GameObject* parent,
                                      std::string& error) {
  Builder b{world_, resources_, registry_, {}, {}};
  GameObject* first = nullptr;
  {
    World::BuildScope scope(world_);
    size_t children_before = parent ? parent->ChildCount() : world_.RootCount();
    first = b.Build(node, parent, file, "", 0);
    if (!b.errors.empty() || !first) {
      // Take back everything this node added.
      size_t now = parent ? parent->ChildCount() : world_.RootCount();
      // Goes backwards so that the indices still to be visited stay right as objects leave: with 2
      // children before and 5 now, it takes 4, 3 and 2. It relies on new siblings being added at
      // the end.
      for (size_t i = now; i > children_before; --i)
        world_.DestroyUnborn(parent ? *parent->Child(i - 1) : *world_.Root(i - 1));
      first = nullptr;
    }
  }
  if (!first) error = b.errors.empty() ? file + ": nothing built" : b.errors.front();
  return first;
}

bool LayoutLoader::BuildScene(const json& scene, const std::string& file, std::string& error) {
  auto objects = scene.is_object() ? scene.find("objects") : scene.end();
  if (objects == scene.end() || !objects->is_array()) {
    error = file + ": a scene needs an \"objects\" list";
    return false;
  }
  Builder b{world_, resources_, registry_, {}, {}};
  {
    World::BuildScope scope(world_);
    size_t before = world_.RootCount();
    // Later nodes are still built after a failure, and null results are not tested, since b.errors
    // alone decides. An empty list succeeds.
    for (const auto& node : *objects) b.Build(node, nullptr, file, "", 0);
    if (!b.errors.empty()) {
      for (size_t i = world_.RootCount(); i > before; --i) world_.DestroyUnborn(*world_.Root(i - 1));
    }
  }
  if (!b.errors.empty()) {
    error = b.errors.front();
    return false;
  }
  return true;
}

}  // namespace engine
