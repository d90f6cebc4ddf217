#pragma once
// Scene objects. A GameObject has a name, an own active flag, a parent, ordered
// children (sibling order is drawing order: later siblings are drawn over earlier
// ones) and components. It is active in the scene when its own flag and every
// ancestor's flag are on. Objects are owned by their parent (roots by the World);
// Destroy() takes effect at the end of the frame.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/rect_transform.h"
#include "engine/ref.h"

namespace engine {

class World;

class GameObject final : public Trackable {
 public:
  // Use World::CreateObject.
  GameObject(World& world, std::string name);
  ~GameObject() override;

  World& Scene() const { return world_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  bool ActiveSelf() const { return active_self_; }
  bool ActiveInScene() const { return active_in_scene_ && !destroying_; }
  void SetActive(bool active);

  GameObject* Parent() const { return parent_; }
  // Moves the object under parent (null: a root), at the end of its children.
  void SetParent(GameObject* parent);
  size_t ChildCount() const { return children_.size(); }
  GameObject* Child(size_t index) const { return children_[index].get(); }
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  // Last among its siblings, so drawn over them.
  void BringToFront();

  RectTransform& Rect() { return rect_; }
  const RectTransform& Rect() const { return rect_; }

  // The root of the reference space. A canvas root ignores its own rectangle.
  bool IsCanvas() const { return canvas_; }
  void SetCanvas(bool canvas) { canvas_ = canvas; }

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *component;
    Attach(std::move(component));
    return ref;
  }
  void Attach(std::unique_ptr<Component> component);

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // Components of this object and its descendants, depth-first (an element before its
  // children). Without include_inactive, objects whose own flag is off are skipped with
  // their subtrees.
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool include_inactive = false) const {
    std::vector<T*> out;
    VisitDepthFirst(include_inactive, [&](const GameObject& o) {
      for (const auto& c : o.components_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
      return false;
    });
    return out;
  }
  size_t ComponentCount() const { return components_.size(); }
  Component& ComponentAt(size_t index) const { return *components_[index]; }

  // This object or its first descendant with the name, depth-first, siblings in order.
  // Without include_inactive, objects whose own flag is off are skipped with their
  // subtrees (this object's ancestors are not considered).
  GameObject* FindChild(std::string_view name, bool include_inactive = false) const;
  // Path of child names from this object, "a/b/c" (inactive ones included).
  GameObject* FindPath(std::string_view path) const;

  // Destroys the object and its subtree at the end of the frame. From now on it is
  // inactive and no search finds it.
  void Destroy();
  bool Destroying() const { return destroying_; }

  // Kept when another scene is loaded (roots only; a child is kept with its root).
  void SetSurvivesSceneChange(bool survives) { survives_ = survives; }
  bool SurvivesSceneChange() const { return survives_; }

  // Visits this object and its descendants depth-first until visit returns true.
  template <class F>
  bool VisitDepthFirst(bool include_inactive, F&& visit) const {
    if (!include_inactive && (!active_self_ || destroying_)) return false;
    if (visit(*this)) return true;
    for (const auto& child : children_)
      if (child->VisitDepthFirst(include_inactive, visit)) return true;
    return false;
  }

 private:
  friend class World;
  friend class Component;

  std::unique_ptr<GameObject> Detach();
  void RefreshActive(bool parent_active);
  void MarkDestroying();
  void MarkBorn();

  World& world_;
  std::string name_;
  bool active_self_ = true;
  bool active_in_scene_ = false;
  bool destroying_ = false;
  bool survives_ = false;
  bool canvas_ = false;
  bool born_ = true;  // false while its layout is still being built
  GameObject* parent_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  RectTransform rect_;
};

}  // namespace engine
