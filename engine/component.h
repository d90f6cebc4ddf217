#pragma once
// Components: the parts attached to a GameObject. A Behaviour is a component written
// by the game; the engine's own UI parts (Image, Text, Button...) are components too.
//
// Lifecycle, all on the main thread:
//   OnCreate      once, when the object is first active in the scene (after a whole
//                 layout has been built, so children can be looked up by name)
//   OnActivate    each time the component becomes active and enabled
//   OnDeactivate  each time it stops being so (switched off, disabled, destroyed)
//   OnFirstFrame  once, at the start of the first frame in which it is active and enabled
//   OnFrame       every frame while active and enabled
//   OnAfterFrame  every frame, after all OnFrame calls, tweens and async completions
//   OnUiPass      every UI drawing pass while active and enabled
//   OnDestroy     once, when the object is destroyed (only if OnCreate ran)
//
// The back key (Escape, a gamepad's B, a phone's back) has one owner, the engine: each
// press is offered once, after the first-frame calls and before the frame ticks, to
// OnBack of the active components front to back (the reverse of drawing order: a
// child before its parent, a later sibling before an earlier one); the first that
// returns true has it and nobody else sees it. Nothing polls the back key itself.

#include <string_view>

#include "engine/ref.h"

namespace engine {

class GameObject;
class RectTransform;
class LayoutFields;
class World;

class Component : public Trackable {
 public:
  ~Component() override = default;

  GameObject& Object() const { return *object_; }
  RectTransform& Rect() const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, on an object active in the scene and not being destroyed.
  bool ActiveAndEnabled() const;

  // Reads the component's fields from its layout node; errors are reported through
  // fields (the loader names the file and node). Called before OnCreate.
  virtual void Configure(const LayoutFields& fields);

  // True when a pointer press on this object's rectangle stops here (an image or text
  // that receives taps). The front-most such object takes the press.
  virtual bool ReceivesTaps() const { return false; }
  // True when the object's children are drawn only inside its rectangle.
  virtual bool ClipsChildren() const { return false; }

  // An overlay that hides nothing under it (the banner strip): the rule of which window
  // is in front looks past its object.
  virtual bool SeeThrough() const { return false; }

 protected:
  virtual void OnCreate() {}
  virtual void OnActivate() {}
  virtual void OnDeactivate() {}
  virtual void OnFirstFrame() {}
  virtual void OnFrame() {}
  virtual void OnAfterFrame() {}
  virtual void OnUiPass() {}
  virtual void OnDestroy() {}
  // The back key was pressed and no component in front of this one took it; true takes it.
  virtual bool OnBack() { return false; }

 private:
  friend class GameObject;
  friend class World;

  GameObject* object_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool live_ = false;  // inside OnActivate .. OnDeactivate
  size_t world_slot_ = 0;
};

// A component written by the game (window classes, cell views, managers).
class Behaviour : public Component {};

}  // namespace engine
