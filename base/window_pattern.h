#pragma once
// The pattern every window of the game follows: one instance, found by name under the
// scene's "Canvas" (or built from its resource when it has one), shown and hidden on
// demand. A window class derives from TWindow<itself> and declares
//   static constexpr std::string_view Window_Name = "Message_Window";
//   static constexpr std::string_view Resource_Path = "";   // or "Window/..."
// and looks its children up in Setup(TSetup& s), the only place where a missing
// child throws (see base/setup.h).
//
// The back key. No window polls it: the engine offers each press once, front to back,
// to OnBack (engine/component.h). A window switched on holds the back key, so the
// windows behind it never see a press meant for it; one that acts on it overrides
//   bool OnBack() override { if (Ready()) Close_Button->Click(); return true; }
// and returns true even when it does nothing with this press (still opening, a button
// not yet usable). An overlay that hides nothing (the banner strip) says SeeThrough()
// instead, and the press goes on to the window under it.
//
// A window reaches a screen of another room only through its own room's partners
// interface (gameplay/play_partners.h, menus/menus_partners.h; see gameplay/README.md).

#include <string>
#include <string_view>

#include "base/helper_scene.h"
#include "base/setup.h"
#include "engine/component.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/ref.h"

template <class T>
class TWindow : public TSetup_Behaviour {
 public:
  // The cached window, else the one under "Canvas", else (with a resource path) a new
  // one built there. Null when there is none, or when "Canvas" is missing (logged).
  static T* Instance() { return Find_Window(true); }
  // Cached and its own flag on.
  static bool Is_Active() {
    T* window = FInstance.Get();
    return window && window->Object().ActiveSelf();
  }
  // Switches the window off, without creating it and without the effects of Hide.
  static void Off() {
    if (T* window = Find_Window(false)) window->Object().SetActive(false);
  }

 protected:
  void OnCreate() override {
    FCreated = true;
    FInstance = static_cast<T*>(this);
    TSetup_Behaviour::OnCreate();
  }

  // Before filling a window: switches on one that was never created, so that its
  // children are found. False when it cannot be used.
  bool Prepare() {
    if (!FCreated) Object().SetActive(true);
    return Ready();
  }

  // A window switched on keeps the back key from the windows behind it.
  bool OnBack() override { return !this->SeeThrough(); }

  static inline engine::Ref<T> FInstance;

 private:
  static T* Find_Window(bool create) {
    if (T* cached = FInstance.Get()) return cached;
    engine::GameObject* canvas = THelper::Get_Object("Canvas", true);  // logged when missing
    if (!canvas) return nullptr;
    // Windows are often switched off, so the search includes hidden ones.
    engine::GameObject* object = canvas->FindChild(T::Window_Name, true);
    if (!object && create && !T::Resource_Path.empty()) {
      object = engine::Engine::Current().Instantiate(T::Resource_Path, canvas);
      if (object) {
        object->SetName(std::string(T::Window_Name));
        object->Rect().scale = {1, 1, 1};
        T::On_Instantiated(*object);
      }
    }
    T* window = object ? object->GetComponent<T>() : nullptr;
    if (window) FInstance = window;
    return window;
  }

 public:
  // Called on a window just built from its resource (the toast switches itself off).
  static void On_Instantiated(engine::GameObject&) {}

 private:
  bool FCreated = false;
};
