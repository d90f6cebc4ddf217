#pragma once
// SDL events into the engine's input model. Mouse and touch are one pointer (the
// first finger down owns it; mouse events SDL makes up from touches are ignored),
// the wheel scrolls the scroll view under the pointer, Escape and the Android back
// key are the back key, and typed text (with IME composition done by the system)
// goes to the focused input field. F11 toggles full screen. Losing window focus, and
// a phone's app going to the background, reach the model as a focus loss.

#include <SDL.h>

namespace engine {
class Engine;
}

namespace engine::sdl {

class SdlWindow;

class SdlInput {
 public:
  SdlInput(SdlWindow& window, Engine& engine) : window_(window), engine_(engine) {}

  // Handles one event; quit requests go to Engine::Quit.
  void Handle(const SDL_Event& event);
  // Every pending event.
  void PollAll();
  // After a frame: starts or stops SDL text input as an input field gains or loses
  // focus, and places the IME's candidate box at the field.
  void SyncTextInput();

  // Canvas units scrolled per wheel notch.
  float wheel_step = 60;

 private:
  void Pointer(int kind, float x_points, float y_points);
  void Finger(int kind, float x_norm, float y_norm);
  void Wheel(float dy);

  SdlWindow& window_;
  Engine& engine_;
  bool mouse_down_ = false;
  bool finger_down_ = false;
  SDL_FingerID finger_ = 0;
  bool text_input_on_ = false;
  bool controllers_tried_ = false;
};

}  // namespace engine::sdl
