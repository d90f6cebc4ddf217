#pragma once
// The scene graph: root objects in order, global find by name, the per-frame calls
// of every component, and destruction at the end of the frame.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/game_object.h"

namespace engine {

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // A new object, active, at the end of parent's children (or of the roots).
  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);

  size_t RootCount() const { return roots_.size(); }
  GameObject* Root(size_t index) const { return roots_[index].get(); }

  // The first object active in the scene with exactly this name, depth-first over the
  // roots in order.
  GameObject* Find(std::string_view name) const;
  // Every component of kind T on objects active in the scene, in drawing order.
  template <class T>
  std::vector<T*> FindAll() const {
    std::vector<T*> out;
    for (const auto& root : roots_) {
      auto part = root->GetComponentsInChildren<T>(false);
      out.insert(out.end(), part.begin(), part.end());
    }
    return out;
  }

  // The screen the layouts are designed for: a 9:16 portrait phone, 800 units wide.
  static constexpr Vec2 kDesignSize{800, 800.0f * 16 / 9};
  // Size of the Canvas in reference units: the design size widened or heightened to the
  // screen's shape, so that a layout of the design size fits whole on any screen (800
  // wide on a phone taller than 9:16, 1422 high on anything wider).
  Vec2 ReferenceSize() const { return reference_size_; }
  // Screen pixels per reference unit.
  float PixelsPerUnit() const { return pixels_per_unit_; }
  // From the screen size in pixels.
  void SetScreenSize(int width_px, int height_px);

  // The camera over world space (objects outside any Canvas, such as sprite views):
  // centred at camera_position, showing camera_height world units from the bottom of
  // the screen to the top.
  Vec2 camera_position;
  float camera_height = 10;

  // While a build scope is open, activation calls are held back; when the last scope
  // closes, every object built meanwhile gets its OnCreate/OnActivate calls. Layouts
  // use this so that a window's OnCreate can find all its children.
  class BuildScope {
   public:
    explicit BuildScope(World& world) : world_(world) { ++world_.build_depth_; }
    ~BuildScope();
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

   private:
    World& world_;
  };

  // The frame phases, called by the Engine's frame loop.
  // True when a component had its first frame.
  bool RunFirstFrames();
  void RunFrame();
  void RunAfterFrame();
  void RunUiPass();
  // Offers the back key to OnBack front to back among the started, active components
  // that `may_take` allows; true when one took it.
  bool OfferBack(const std::function<bool(const Component&)>& may_take);
  // Destroys what was marked; repeats while OnDestroy marks more.
  void FlushDestroyed();
  // Destroys every root that does not survive scene changes, at once.
  void ClearForSceneChange();
  // Destroys everything at once (OnDestroy runs).
  void Clear();
  // Removes at once an object that was built but never activated (a layout that
  // failed to load).
  void DestroyUnborn(GameObject& object) { DestroyNow(object.Detach()); }

  // Every object in drawing order (depth-first over roots), active in the scene only.
  void VisitDrawOrder(const std::function<void(GameObject&)>& visit) const;

 private:
  friend class GameObject;
  friend class Component;

  void Register(Component& component);
  void Unregister(Component& component);
  void ActivateWhenBuilt(GameObject& object);
  void DestroyNow(std::unique_ptr<GameObject> object);
  static void CallOnDestroy(GameObject& object);
  template <class F>
  void ForEachLive(F&& call);

  std::vector<std::unique_ptr<GameObject>> roots_;
  std::vector<Component*> components_;
  std::vector<Component*> pending_start_;
  std::vector<Ref<GameObject>> built_;
  std::vector<Ref<GameObject>> destroy_queue_;
  Vec2 reference_size_ = kDesignSize;
  float pixels_per_unit_ = 720.0f / 800;
  int build_depth_ = 0;
  bool clearing_ = false;
};

}  // namespace engine
