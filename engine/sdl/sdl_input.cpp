/*
 * Turns SDL events into the engine's queued input and window state. PollAll drains SDL's queue
 * into Handle, which sends pointer events through Pointer or Finger, keys and controller buttons
 * through the Map functions, and wheel turns straight to a scroll view. Mouse and finger share one
 * engine pointer, so finger_down_ and mouse_down_ keep a press of one from starting during a press
 * of the other. SyncTextInput works apart from the events: it compares the focused field with
 * text_input_on_ and switches SDL's text input to match.
 */
#include "engine/sdl/sdl_input.h"

#include <optional>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/input_field.h"
#include "engine/scroll_view.h"
#include "engine/sdl/sdl_window.h"

namespace engine::sdl {
namespace {

std::optional<Key> MapKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_ESCAPE: case SDLK_AC_BACK: return Key::Escape;
    case SDLK_RETURN: case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_TAB: return Key::Tab;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_SPACE: return Key::Space;
    case SDLK_h: return Key::H;
    case SDLK_s: return Key::S;
    case SDLK_b: return Key::B;
    default: return std::nullopt;
  }
}

// Buttons become the same Key values as the keyboard, so whatever reads the queue needs no
// separate controller handling. Buttons not listed are dropped.
std::optional<Key> MapButton(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return Key::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Key::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Key::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Key::Right;
    case SDL_CONTROLLER_BUTTON_A: return Key::Enter;
    case SDL_CONTROLLER_BUTTON_B: case SDL_CONTROLLER_BUTTON_BACK: return Key::Escape;
    case SDL_CONTROLLER_BUTTON_X: return Key::H;
    case SDL_CONTROLLER_BUTTON_Y: return Key::S;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return Key::B;
    default: return std::nullopt;
  }
}

// Ctrl (Cmd on a Mac) with A, C, X or V, and the older Insert and Delete chords.
std::optional<EditCommand> MapEditCommand(const SDL_Keysym& k) {
  bool command = (k.mod & (KMOD_CTRL | KMOD_GUI)) != 0, shift = (k.mod & KMOD_SHIFT) != 0;
  // Shift must be up here: Ctrl+Shift+V is no edit command and goes on to MapKey, which has no V
  // either.
  if (command && !shift) {
    switch (k.sym) {
      case SDLK_a: return EditCommand::SelectAll;
      case SDLK_c: case SDLK_INSERT: return EditCommand::Copy;
      case SDLK_x: return EditCommand::Cut;
      case SDLK_v: return EditCommand::Paste;
      default: break;
    }
  }
  if (shift && !command && k.sym == SDLK_INSERT) return EditCommand::Paste;
  if (shift && !command && k.sym == SDLK_DELETE) return EditCommand::Cut;
  return std::nullopt;
}

}  // namespace

void SdlInput::PollAll() {
  if (!controllers_tried_) {
    // Controllers already plugged in arrive as device-added events once this is on.
    controllers_tried_ = true;
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) Handle(e);
}

// Kind is 0 for down, 1 for a move while pressed, 3 for hover, and 2 for up. Mouse positions come
// in window points, so they are scaled to pixels before the canvas conversion.
void SdlInput::Pointer(int kind, float x, float y) {
  Vec2 canvas = engine_.ScreenToCanvas(window_.PointsToPixels(x, y));
  InputState& input = engine_.Input();
  if (kind == 0) input.QueuePointerDown(canvas);
  else if (kind == 1) input.QueuePointerMove(canvas);
  else if (kind == 3) input.QueuePointerHover(canvas);
  else input.QueuePointerUp(canvas);
}

// SDL gives finger positions as fractions of the window, so x 0.5 in a window 1920 pixels wide is
// pixel 960. Kinds are as in Pointer, without hover.
void SdlInput::Finger(int kind, float x, float y) {
  Vec2 canvas = engine_.ScreenToCanvas({x * static_cast<float>(window_.PixelWidth()),
                                        y * static_cast<float>(window_.PixelHeight())});
  InputState& input = engine_.Input();
  if (kind == 0) input.QueuePointerDown(canvas);
  else if (kind == 1) input.QueuePointerMove(canvas);
  else input.QueuePointerUp(canvas);
}

void SdlInput::Wheel(float dy) {
  int mx = 0, my = 0;
  SDL_GetMouseState(&mx, &my);
  Vec2 at = engine_.ScreenToCanvas(window_.PointsToPixels(static_cast<float>(mx), static_cast<float>(my)));
  // Walks from the object under the mouse up through its parents to the nearest scroll view that
  // can move, so a list inside a larger scrolling area takes the wheel first.
  for (GameObject* o = InputState::HitTest(engine_.Scene(), at); o; o = o->Parent()) {
    auto* scroll = o->GetComponent<ScrollView>();
    if (!scroll || !scroll->ActiveAndEnabled()) continue;
    // Content that fits its view has a range of 0; such an axis is passed over, which also avoids
    // dividing by zero. The division turns a distance into a normalised step: 40 units over a
    // range of 400 moves the position by 0.1.
    Vec2 range = scroll->ScrollRange();
    Vec2 p = scroll->NormalizedPosition();
    // Wheel up shows what is above: towards the top end (y = 1), or the left end.
    if (scroll->vertical && range.y > 0) p.y = Clamp01(p.y + dy * wheel_step / range.y);
    else if (scroll->horizontal && range.x > 0) p.x = Clamp01(p.x - dy * wheel_step / range.x);
    else continue;
    scroll->SetNormalizedPosition(p);
    // A view already at its end still uses up the turn, so an outer view does not start to move.
    return;
  }
}

void SdlInput::Handle(const SDL_Event& e) {
  InputState& input = engine_.Input();
  switch (e.type) {
    case SDL_QUIT:
      engine_.Quit();
      break;
    case SDL_MOUSEBUTTONDOWN:
      // SDL can also report touches as mouse events under this id; without the check a tap would
      // arrive twice, once here and once as a finger.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || finger_down_) break;
      mouse_down_ = true;
      Pointer(0, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      Pointer(mouse_down_ ? 1 : 3, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      break;
    case SDL_MOUSEBUTTONUP:
      // A release counts only after a press that was accepted; one ignored because a finger was
      // down queues no pointer up.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mouse_down_) break;
      mouse_down_ = false;
      Pointer(2, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      break;
    case SDL_MOUSEWHEEL:
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      // A flipped wheel reports the opposite sign; undoing that keeps positive as up for Wheel.
      // preciseY carries fractions of a notch.
      Wheel(e.wheel.preciseY * (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f));
      break;
    case SDL_FINGERDOWN:
      // Only the first finger is followed. Others are ignored until it lifts, since the engine
      // gets a single pointer.
      if (finger_down_ || mouse_down_) break;
      finger_down_ = true;
      finger_ = e.tfinger.fingerId;
      Finger(0, e.tfinger.x, e.tfinger.y);
      break;
    case SDL_FINGERMOTION:
      if (finger_down_ && e.tfinger.fingerId == finger_) Finger(1, e.tfinger.x, e.tfinger.y);
      break;
    case SDL_FINGERUP:
      if (!finger_down_ || e.tfinger.fingerId != finger_) break;
      finger_down_ = false;
      Finger(2, e.tfinger.x, e.tfinger.y);
      break;
    case SDL_KEYDOWN:
      if (e.key.keysym.sym == SDLK_F11) {
        // Holding F11 would otherwise toggle again with every key repeat.
        if (!e.key.repeat) window_.ToggleFullscreen();
        break;
      }
      // Edit chords are tried before plain keys: Shift+Delete must become Cut, while MapKey would
      // make it Delete.
      if (auto command = MapEditCommand(e.key.keysym)) {
        input.QueueEditCommand(*command);
        break;
      }
      if (auto key = MapKey(e.key.keysym.sym)) input.QueueKeyDown(*key, (e.key.keysym.mod & KMOD_SHIFT) != 0);
      break;
    case SDL_KEYUP:
      if (auto key = MapKey(e.key.keysym.sym)) input.QueueKeyUp(*key);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      // SDL sends button events only for opened controllers. In this event, which is a device
      // index, as the open call expects.
      SDL_GameControllerOpen(e.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      if (auto key = MapButton(e.cbutton.button)) input.QueueKeyDown(*key);
      break;
    case SDL_CONTROLLERBUTTONUP:
      if (auto key = MapButton(e.cbutton.button)) input.QueueKeyUp(*key);
      break;
    case SDL_TEXTINPUT:
      input.QueueText(e.text.text);
      break;
    case SDL_TEXTEDITING:
      input.QueueComposition(e.edit.text, e.edit.start);
      break;
#if SDL_VERSION_ATLEAST(2, 0, 22)
    case SDL_TEXTEDITING_EXT:  // compositions longer than the plain event holds
      input.QueueComposition(e.editExt.text ? e.editExt.text : "", e.editExt.start);
      // SDL hands over ownership of the text in this event, unlike the plain one, whose text is
      // stored inside it.
      SDL_free(e.editExt.text);
      break;
#endif
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
        engine_.SetScreenSize(window_.PixelWidth(), window_.PixelHeight());
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input.QueueFocusLost();
      // Minimised or hidden, nothing is drawn; shown again, the whole frame is.
      if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_HIDDEN)
        engine_.SuspendDrawing(true);
      if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
          e.window.event == SDL_WINDOWEVENT_MAXIMIZED)
        engine_.SuspendDrawing(false);
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) engine_.RequestRedraw();
      if (e.window.event == SDL_WINDOWEVENT_LEAVE) input.QueuePointerLeave();
      break;
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      input.QueueFocusLost();
      break;
    default:
      break;
  }
}

// Acts only when the wanted state differs from text_input_on_, so repeated calls do not restart
// text input. A null, disabled or read-only field counts as not wanted.
void SdlInput::SyncTextInput() {
  auto* field = dynamic_cast<InputField*>(engine_.Input().Focused());
  bool want = field && field->ActiveAndEnabled() && !field->read_only;
  if (want && !text_input_on_) {
    Bounds r = field->Rect().WorldRect();
    // Canvas y grows upwards, so the top left corner takes max.y and the bottom right min.y.
    Vec2 top_left = engine_.CanvasToScreen({r.min.x, r.max.y});
    Vec2 bottom_right = engine_.CanvasToScreen({r.max.x, r.min.y});
    // SDL wants the rectangle in window points: at a density of 2, pixel 600 becomes point 300.
    float d = window_.PixelDensity();
    SDL_Rect box{static_cast<int>(top_left.x / d), static_cast<int>(top_left.y / d),
                 static_cast<int>((bottom_right.x - top_left.x) / d),
                 static_cast<int>((bottom_right.y - top_left.y) / d)};
    // Tells the input method where the field is, so that its candidate window can open beside it;
    // set before text input starts.
    SDL_SetTextInputRect(&box);
    SDL_StartTextInput();
    text_input_on_ = true;
  } else if (!want && text_input_on_) {
    SDL_StopTextInput();
    text_input_on_ = false;
  }
}

}  // namespace engine::sdl
