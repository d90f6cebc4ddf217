#pragma once
// TSetup: the look-ups a behaviour makes while it sets itself up, and the only place
// where a missing element throws. A TSetup exists only inside TSetup::Run, which
// catches the error and logs it, so a missing element leaves the behaviour inert and
// never reaches the frame loop (which catches nothing). Everywhere else the THelper
// look-ups log the same text and give null.
//
//   void Setup(TSetup& s) override {
//     OK_Button = s.Child<engine::Button>("OK_Button");       // required
//     Hint_Text = s.Optional<engine::Text>("Hint_Text");      // null when missing
//   }

#include <stdexcept>
#include <string>
#include <string_view>

#include "base/helper_scene.h"
#include "engine/component.h"
#include "engine/game_object.h"

// A required element is missing; thrown by TSetup's look-ups only.
class TLookup_Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TSetup {
 public:
  TSetup(const TSetup&) = delete;
  TSetup& operator=(const TSetup&) = delete;

  // Runs step(setup) for `self`. A missing required element is logged and gives false.
  template <class F>
  static bool Run(engine::GameObject& self, F&& step);

  engine::GameObject& Self() const { return self_; }

  // Required: `Self()` or its first descendant of that name switched on, depth-first.
  engine::GameObject* Object(std::string_view name) const;
  template <class T>
  T* Child(std::string_view name) const;
  // Optional: null when missing, nothing logged.
  template <class T>
  T* Optional(std::string_view name) const;
  // Required: a component of `Self()` itself.
  template <class T>
  T* Own() const;
  // Required: an element anywhere in the scene (the global find).
  engine::GameObject* Scene_Object(std::string_view name) const;
  template <class T>
  T* Scene_Component(std::string_view name) const;

 private:
  explicit TSetup(engine::GameObject& self) : self_(self) {}
  static void Log(const TLookup_Error& error);

  engine::GameObject& self_;
};

// A behaviour that looks its parts up once, when the engine first activates it, in
// Setup(). Ready() tells whether every required part was found; a behaviour that is
// not ready does nothing when asked.
class TSetup_Behaviour : public engine::Behaviour {
 public:
  bool Ready() const { return FReady; }

 protected:
  virtual void Setup(TSetup& s) = 0;
  void OnCreate() override {
    FReady = TSetup::Run(Object(), [this](TSetup& s) { Setup(s); });
  }

 private:
  bool FReady = false;
};

// ---- templates -------------------------------------------------------------------

template <class F>
bool TSetup::Run(engine::GameObject& self, F&& step) {
  TSetup setup(self);
  try {
    step(setup);
    return true;
  } catch (const TLookup_Error& error) {
    Log(error);
    return false;
  }
}

template <class T>
T* TSetup::Child(std::string_view name) const {
  engine::GameObject* object = Object(name);
  T* component = object->GetComponent<T>();
  if (!component) throw TLookup_Error(THelper::Missing_Child_Component_Text(*object, name));
  return component;
}

template <class T>
T* TSetup::Optional(std::string_view name) const {
  engine::GameObject* object = THelper::GetChild_Object(&self_, name, false);
  return object ? object->GetComponent<T>() : nullptr;
}

template <class T>
T* TSetup::Own() const {
  T* component = self_.GetComponent<T>();
  if (!component) throw TLookup_Error(THelper::Missing_Object_Text(self_.Name()));
  return component;
}

template <class T>
T* TSetup::Scene_Component(std::string_view name) const {
  engine::GameObject* object = Scene_Object(name);
  T* component = object->GetComponent<T>();
  if (!component) throw TLookup_Error(THelper::Missing_Object_Text(object->Name()));
  return component;
}
