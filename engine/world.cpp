/*
 * Owns the scene tree and drives its components. Objects belong to their parent's child list or to
 * roots_, while components_ is a flat list of bare pointers that the frame phases walk. A
 * component joins through Register, becomes eligible for those phases once RunFirstFrames has
 * started it, and leaves through Unregister before its memory goes. Activation can be held back by
 * a build scope, and queued destruction waits for FlushDestroyed, so the tree stays whole while a
 * phase runs.
 */
#include "engine/world.h"

#include <algorithm>

namespace engine {

World::World() = default;

World::~World() {
  clearing_ = true;
  Clear();
}

GameObject& World::CreateObject(std::string name, GameObject* parent) {
  auto object = std::make_unique<GameObject>(*this, std::move(name));
  GameObject& ref = *object;
  ref.parent_ = parent;
  (parent ? parent->children_ : roots_).push_back(std::move(object));
  // Inside a build scope the object is only noted; otherwise it is activated here, after being
  // linked into the tree, so its calls already find it under its parent.
  if (build_depth_ > 0) {
    ref.born_ = false;
    built_.push_back(&ref);
  } else {
    ref.RefreshActive(parent ? parent->active_in_scene_ : true);
  }
  return ref;
}

// Only the outermost scope acts. All objects are marked born before the first is activated, so
// siblings and children built together are ready for each other. Parents were created before their
// children, so their active state settles first. An activation may destroy a later object, hence
// the second check of each reference.
World::BuildScope::~BuildScope() {
  if (--world_.build_depth_ > 0) return;
  auto built = std::move(world_.built_);
  world_.built_.clear();
  for (auto& ref : built)
    if (GameObject* o = ref.Get()) o->MarkBorn();
  for (auto& ref : built) {
    GameObject* o = ref.Get();
    if (!o) continue;
    o->RefreshActive(o->parent_ ? o->parent_->active_in_scene_ : true);
  }
}

GameObject* World::Find(std::string_view name) const {
  for (const auto& root : roots_) {
    GameObject* found = nullptr;
    root->VisitDepthFirst(false, [&](const GameObject& o) {
      if (o.Name() != name || !o.ActiveInScene()) return false;
      found = const_cast<GameObject*>(&o);
      return true;
    });
    if (found) return found;
  }
  return nullptr;
}

void World::SetScreenSize(int width_px, int height_px) {
  if (width_px <= 0 || height_px <= 0) return;
  const float w = static_cast<float>(width_px), h = static_cast<float>(height_px);
  // The smaller scale makes the whole design fit. 1080x2400 gives min(1.35, 1.6875) = 1.35 and a
  // canvas of 800 by about 1778; 1920x1080 gives about 0.759 and 2528 by 1422.
  pixels_per_unit_ = std::min(w / kDesignSize.x, h / kDesignSize.y);
  reference_size_ = {w / pixels_per_unit_, h / pixels_per_unit_};
  // The limiting side is exact, not off by a rounding.
  if (w / kDesignSize.x <= h / kDesignSize.y) reference_size_.x = kDesignSize.x;
  else reference_size_.y = kDesignSize.y;
}

void World::Register(Component& component) {
  component.world_slot_ = components_.size();
  components_.push_back(&component);
  pending_start_.push_back(&component);
}

// Leaves a hole instead of erasing, so the slots of other components and a walk in progress keep
// their indexes.
void World::Unregister(Component& component) {
  if (component.world_slot_ < components_.size() &&
      components_[component.world_slot_] == &component)
    components_[component.world_slot_] = nullptr;
  auto it = std::find(pending_start_.begin(), pending_start_.end(), &component);
  if (it != pending_start_.end()) pending_start_.erase(it);
}

template <class F>
void World::ForEachLive(F&& call) {
  // The count is fixed up front: components added during the phase wait for the next one. Indexing
  // is used because adding may reallocate the list.
  const size_t n = components_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (c && c->live_ && c->started_ && !c->object_->destroying_) call(*c);
  }
}

// Components that are not live yet go back to the waiting list, and those on objects being
// destroyed are dropped. Ones registered during these calls wait for the next run.
bool World::RunFirstFrames() {
  auto pending = std::move(pending_start_);
  pending_start_.clear();
  bool started = false;
  for (size_t i = 0; i < pending.size(); ++i) {
    Component* c = pending[i];
    if (c->live_ && !c->object_->destroying_) {
      c->started_ = true;
      started = true;
      c->OnFirstFrame();
    } else if (!c->object_->destroying_) {
      pending_start_.push_back(c);
    }
  }
  return started;
}

void World::RunFrame() { ForEachLive([](Component& c) { c.OnFrame(); }); }
void World::RunAfterFrame() { ForEachLive([](Component& c) { c.OnAfterFrame(); }); }
void World::RunUiPass() { ForEachLive([](Component& c) { c.OnUiPass(); }); }

bool World::OfferBack(const std::function<bool(const Component&)>& may_take) {
  // Holds references, not pointers, because an OnBack that declines may still destroy components
  // further down the list. Walking it backwards starts with what is drawn last, in front.
  std::vector<Ref<Component>> order;
  VisitDrawOrder([&](GameObject& o) {
    for (const auto& c : o.components_) order.emplace_back(c.get());
  });
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Component* c = it->Get();
    // An earlier OnBack may have switched this one off without taking the press.
    if (!c || !c->live_ || !c->started_ || c->object_->destroying_ || !may_take(*c)) continue;
    if (c->OnBack()) return true;
  }
  return false;
}

// Children go before their parent, and a component that was never created gets no OnDestroy.
void World::CallOnDestroy(GameObject& object) {
  for (auto& child : object.children_) CallOnDestroy(*child);
  for (auto& c : object.components_)
    if (c->created_) c->OnDestroy();
}

// OnDestroy runs for the whole subtree while all of it still exists; then every component is
// unregistered, inactive ones too, before the memory is freed, or components_ would keep dangling
// pointers.
void World::DestroyNow(std::unique_ptr<GameObject> object) {
  if (!object) return;
  CallOnDestroy(*object);
  object->VisitDepthFirst(true, [&](const GameObject& o) {
    for (const auto& c : o.components_) Unregister(*c);
    return false;
  });
  object.reset();
}

void World::FlushDestroyed() {
  while (!destroy_queue_.empty()) {
    // The queue is taken over first because OnDestroy may add to it; the outer loop picks those
    // up. An object already gone with its parent yields null and is skipped.
    auto queue = std::move(destroy_queue_);
    destroy_queue_.clear();
    for (auto& ref : queue)
      if (GameObject* o = ref.Get()) DestroyNow(o->Detach());
  }
  // Compact the component list once it is mostly holes.
  size_t holes = static_cast<size_t>(std::count(components_.begin(), components_.end(), nullptr));
  // 100 holes among 180 entries are compacted, 100 among 220 are not. Every slot number is then
  // rewritten, as Unregister relies on it.
  if (holes > 64 && holes * 2 > components_.size()) {
    std::erase(components_, nullptr);
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->world_slot_ = i;
  }
}

// Only a root's own survives_ flag counts; a child goes or stays with its root.
void World::ClearForSceneChange() {
  for (size_t i = 0; i < roots_.size(); ++i)
    if (!roots_[i]->survives_) roots_[i]->Destroy();
  FlushDestroyed();
}

// After the flush, roots that are still there, such as ones created by an OnDestroy, are removed
// one by one from the end.
void World::Clear() {
  for (auto& root : roots_) root->Destroy();
  FlushDestroyed();
  while (!roots_.empty()) DestroyNow(roots_.back()->Detach());
}

void World::VisitDrawOrder(const std::function<void(GameObject&)>& visit) const {
  for (const auto& root : roots_) {
    root->VisitDepthFirst(false, [&](const GameObject& o) {
      // Returning false carries the walk on, so an inactive object is passed over without ending
      // the visit.
      if (!o.ActiveInScene()) return false;
      visit(const_cast<GameObject&>(o));
      return false;
    });
  }
}

}  // namespace engine
