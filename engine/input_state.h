#pragma once
// The input model. Backends and the test harness queue raw events; at the start of
// each frame the queue is applied: keys that went down become KeyDown() for that
// frame, pointer presses are routed to the UI (see pointer_target.h), and typed text
// goes to the focused input field. The back key of phones arrives as Key::Escape.
// A key press has one owner: the first behaviour that takes it (TakeKeyDown) in the
// frame it went down; nobody else sees that press afterwards. The back key's owner is
// found by the engine itself (Component::OnBack), never by polling. Losing the window's focus
// (or the app going to the background on a phone) reads as FocusLost() for one frame.

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <variant>

#include "engine/geometry.h"
#include "engine/pointer_target.h"
#include "engine/ref.h"

namespace engine {

class World;
class GameObject;
class Component;

// H, S and B are the play window's power-up keys (a gamepad's X, Y and shoulder buttons
// arrive as them; its D-pad as the arrows, A as Enter, B as Escape).
enum class Key { Escape, Enter, Backspace, Delete, Tab, Left, Right, Up, Down, Home, End, Space, H, S, B };

// Editing shortcuts the backend reads from the platform's modifier keys (Ctrl or Cmd with
// A, C, X, V; Shift+Insert and the like).
enum class EditCommand { SelectAll, Copy, Cut, Paste };

// What a focused element (an input field) receives.
class TextTarget {
 public:
  virtual ~TextTarget() = default;
  virtual void OnTextInput(const std::string& utf8) = 0;
  // True when the target used the key: the press is then nobody else's this frame.
  virtual bool OnEditKey(Key key, bool shift) = 0;
  virtual void OnEditCommand(EditCommand) {}
  // An input method's text being composed (empty when composition ends), with the
  // composition's own cursor in code points.
  virtual void OnComposition(const std::string& utf8, int cursor) { (void)utf8, (void)cursor; }
  virtual void OnFocusLost() = 0;
};

class InputState {
 public:
  // Queried by behaviours during a frame. While a modal layer (an advert) holds the
  // keys, KeyDown and KeyHeld read false for everyone else.
  bool KeyDown(Key key) const { return !Captured() && down_.count(key) > 0 && !taken_.count(key); }
  // KeyDown, and the press is this caller's: for the rest of the frame KeyDown and
  // TakeKeyDown read false for that key, so one press is acted on once.
  bool TakeKeyDown(Key key) {
    if (!KeyDown(key)) return false;
    taken_.insert(key);
    return true;
  }
  bool KeyHeld(Key key) const { return !Captured() && held_.count(key) > 0; }
  // The modal layer takes the keys until it releases them or is destroyed, and reads
  // them with CapturedKeyDown.
  void CaptureKeys(const Trackable& owner) { key_owner_ = owner.Token(); }
  void ReleaseKeys() { key_owner_.reset(); }
  bool Captured() const { return !key_owner_.expired(); }
  bool CapturedKeyDown(Key key) const { return down_.count(key) > 0; }
  // For the engine's back-key dispatch: the press of this frame, whether `who` may have
  // it (while a modal layer holds the keys only that layer may), and taking it.
  bool BackDown() const { return down_.count(Key::Escape) > 0 && !taken_.count(Key::Escape); }
  bool MayTakeKeys(const Trackable& who) const;
  void TakeBack() { taken_.insert(Key::Escape); }
  // The window lost focus or the app went to the background since the last frame.
  bool FocusLost() const { return focus_lost_; }
  bool PointerHeld() const { return pointer_held_; }
  Vec2 PointerPosition() const { return pointer_position_; }

  // Fed by backends and tests; applied at the start of the next frame.
  void QueueKeyDown(Key key, bool shift = false) { queue_.push_back(KeyEvent{key, true, shift}); }
  void QueueKeyUp(Key key) { queue_.push_back(KeyEvent{key, false, false}); }
  void QueueEditCommand(EditCommand command) { queue_.push_back(command); }
  void QueueComposition(std::string utf8, int cursor) {
    queue_.push_back(CompositionInput{std::move(utf8), cursor});
  }
  void QueuePointerDown(Vec2 canvas_position) { queue_.push_back(PointerInput{0, canvas_position}); }
  void QueuePointerMove(Vec2 canvas_position) { queue_.push_back(PointerInput{1, canvas_position}); }
  void QueuePointerUp(Vec2 canvas_position) { queue_.push_back(PointerInput{2, canvas_position}); }
  // The mouse moving over the window with no button down (desktops), and leaving it.
  void QueuePointerHover(Vec2 canvas_position) { queue_.push_back(PointerInput{3, canvas_position}); }
  void QueuePointerLeave() { queue_.push_back(PointerInput{4, {}}); }
  void QueueText(std::string utf8) { queue_.push_back(TextInput{std::move(utf8)}); }
  void QueueFocusLost() { queue_.push_back(FocusLostInput{}); }

  // Focus for text entry; the previous target gets OnFocusLost.
  void SetFocus(Component* target);
  Component* Focused() const { return focus_.Get(); }
  void ClearFocus() { SetFocus(nullptr); }

  // The front-most tappable object under the hovering mouse (null while none hovers or
  // a press is held).
  GameObject* Hovered() const { return hovered_.Get(); }
  // The element the keyboard or gamepad cursor stands on, as its owner tells; null when
  // the cursor is hidden.
  void SetKeyboardFocus(GameObject* object) { keyboard_focus_ = object; }
  GameObject* KeyboardFocus() const { return keyboard_focus_.Get(); }

  // The front-most object under a canvas point that receives taps, or null.
  static GameObject* HitTest(const World& world, Vec2 canvas_position);

  float drag_threshold = 10;

  // Called by the frame loop.
  void ApplyQueued(World& world);
  // Whether events wait for the next ApplyQueued.
  bool HasQueued() const { return !queue_.empty(); }

 private:
  struct KeyEvent { Key key; bool down; bool shift; };
  struct PointerInput { int kind; Vec2 position; };
  struct TextInput { std::string text; };
  struct FocusLostInput {};
  struct CompositionInput { std::string text; int cursor; };
  using QueuedEvent =
      std::variant<KeyEvent, PointerInput, TextInput, FocusLostInput, EditCommand, CompositionInput>;

  void OnPointer(World& world, const PointerInput& p);
  PointerTarget* Target(const Ref<Component>& ref) const;

  std::deque<QueuedEvent> queue_;
  std::set<Key> down_, held_, taken_;
  bool pointer_held_ = false;
  bool focus_lost_ = false;
  Vec2 pointer_position_, press_position_;
  Ref<GameObject> press_object_, hovered_, keyboard_focus_;
  Ref<Component> press_target_, drag_target_;
  bool dragging_ = false;
  Ref<Component> focus_;
  std::weak_ptr<void> key_owner_;
};

}  // namespace engine
