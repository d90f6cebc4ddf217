/*
 * Keeps the object tree and turns changes of its active state into component callbacks. SetActive,
 * SetParent and Destroy all end in RefreshActive, which recomputes the cached active_in_scene_
 * from the parent's state and recurses only where it changed. Each component's created_ and live_
 * flags make OnCreate run once and pair OnActivate with OnDeactivate. Flags are set before the
 * callback they belong to, because callbacks may re-enter these methods.
 */
#include "engine/game_object.h"

#include <algorithm>

#include "common/debug_log.h"
#include "engine/world.h"

namespace engine {

RectTransform& Component::Rect() const { return object_->Rect(); }

void Component::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  // Before creation or on an inactive object only the flag is stored; RefreshActive or Attach
  // reads it later.
  if (!created_ || !object_->ActiveInScene()) return;
  if (enabled && !live_) {
    live_ = true;
    OnActivate();
  } else if (!enabled && live_) {
    live_ = false;
    OnDeactivate();
  }
}

bool Component::ActiveAndEnabled() const { return enabled_ && object_->ActiveInScene(); }

GameObject::GameObject(World& world, std::string name)
    : world_(world), name_(std::move(name)), rect_(*this) {}

GameObject::~GameObject() = default;

void GameObject::SetActive(bool active) {
  if (active == active_self_) return;
  active_self_ = active;
  // A root has no parent to wait for, so it counts as having an active one.
  RefreshActive(parent_ ? parent_->active_in_scene_ : true);
}

void GameObject::RefreshActive(bool parent_active) {
  // While a layout is being built no callbacks run, so components do not see a half-built tree.
  if (!born_) return;
  bool now = parent_active && active_self_ && !destroying_;
  // An unchanged state ends the recursion: under a parent switched on, a child whose own flag is
  // off stays off, and so does its subtree.
  if (now == active_in_scene_) return;
  active_in_scene_ = now;
  // Index loop: a callback may add components to this object.
  for (size_t i = 0; i < components_.size(); ++i) {
    // The reference survives growth of the vector, since the component itself lives on the heap.
    Component& c = *components_[i];
    if (now) {
      if (!c.created_) {
        c.created_ = true;
        c.OnCreate();
      }
      // Tested again because OnCreate may have disabled the component, activated it through
      // SetEnabled, or switched the object off.
      if (c.enabled_ && !c.live_ && active_in_scene_) {
        c.live_ = true;
        c.OnActivate();
      }
    } else if (c.live_) {
      c.live_ = false;
      c.OnDeactivate();
    }
    if (active_in_scene_ != now) return;  // a callback switched us again; it refreshed
  }
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->RefreshActive(active_in_scene_);
}

// The owner and the world registration are in place before OnCreate runs. On an inactive object
// OnCreate waits for the first RefreshActive that turns it on.
void GameObject::Attach(std::unique_ptr<Component> component) {
  Component& c = *component;
  c.object_ = this;
  components_.push_back(std::move(component));
  world_.Register(c);
  if (!active_in_scene_) return;
  c.created_ = true;
  c.OnCreate();
  if (c.enabled_ && !c.live_ && active_in_scene_) {
    c.live_ = true;
    c.OnActivate();
  }
}

int GameObject::SiblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : world_.roots_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return -1;
}

void GameObject::SetSiblingIndex(int index) {
  auto& list = parent_ ? parent_->children_ : world_.roots_;
  int from = SiblingIndex();
  // Also protects the clamp below, whose upper bound would be -1 for an empty list.
  if (from < 0) return;
  // The target is the final position, counted after removal: moving A to 2 in A B C D gives B C A
  // D.
  int to = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
  if (from == to) return;
  auto self = std::move(list[from]);
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(self));
}

void GameObject::BringToFront() {
  const auto& list = parent_ ? parent_->children_ : world_.roots_;
  SetSiblingIndex(static_cast<int>(list.size()) - 1);
}

// Passes ownership to the caller, so dropping the result deletes the object. The active state
// stays as it was until the caller refreshes it.
std::unique_ptr<GameObject> GameObject::Detach() {
  auto& list = parent_ ? parent_->children_ : world_.roots_;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == this) {
      auto self = std::move(*it);
      list.erase(it);
      parent_ = nullptr;
      return self;
    }
  }
  return nullptr;
}

void GameObject::SetParent(GameObject* parent) {
  if (parent == parent_) return;
  // The walk starts at the new parent itself, so parenting an object to itself is refused too;
  // either case would make a cycle of owners.
  for (const GameObject* p = parent; p; p = p->parent_) {
    if (p == this) {
      quellor::DebugLog("engine: refused to parent " + name_ + " under its own descendant");
      return;
    }
  }
  auto self = Detach();
  if (!self) return;
  parent_ = parent;
  (parent ? parent->children_ : world_.roots_).push_back(std::move(self));
  // Runs only once the object is in its new list, since callbacks may look at the tree.
  RefreshActive(parent ? parent->active_in_scene_ : true);
}

GameObject* GameObject::FindChild(std::string_view name, bool include_inactive) const {
  const GameObject* found = nullptr;
  VisitDepthFirst(include_inactive, [&](const GameObject& o) {
    if (o.name_ != name) return false;
    found = &o;
    return true;
  });
  return const_cast<GameObject*>(found);
}

// Consumes one name per round: "a/b" looks for child "a", then "b" within it. Among equal names
// the first child not being destroyed wins, and an empty path returns this object.
GameObject* GameObject::FindPath(std::string_view path) const {
  const GameObject* at = this;
  while (at && !path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (const auto& child : at->children_)
      if (child->name_ == part && !child->destroying_) { next = child.get(); break; }
    at = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<GameObject*>(at);
}

// Marks the whole subtree before any callback runs, so OnDeactivate already sees every object in
// it as inactive.
void GameObject::MarkDestroying() {
  destroying_ = true;
  for (auto& child : children_) child->MarkDestroying();
}

void GameObject::Destroy() {
  // Keeps an object from being queued twice, and a child from being queued once its parent is
  // going.
  if (destroying_) return;
  bool was_active = active_in_scene_;
  MarkDestroying();
  if (was_active) {
    // Deactivate the subtree (OnDeactivate) while it is still whole.
    RefreshActive(false);
  }
  // Only this object is queued here; its children are owned by it and go with it.
  world_.destroy_queue_.push_back(this);
}

// Only sets flags, across the whole subtree; callbacks start with a later RefreshActive, which
// would stop at any object still unborn.
void GameObject::MarkBorn() {
  born_ = true;
  for (auto& child : children_) child->MarkBorn();
}

}  // namespace engine
