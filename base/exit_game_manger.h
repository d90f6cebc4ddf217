#pragma once
// Scene behaviours of the helpers: the exit scene's quitter and the frame-rate overlay.

#include <string>

#include "engine/component.h"

namespace engine {
class Text;
}

// Quits the app on its first frame: the scene "ExitGame" holds it, so loading that
// scene ends the game.
class TExitGame_Manger : public engine::Behaviour {
 protected:
  void OnFirstFrame() override;
};

// A yellow line over the top strip of the screen: frames per second (smoothed) and
// the memory the app has allocated.
class TFPSDisplay : public engine::Behaviour {
 public:
  float deltaTime = 0;

  // "{fps} FPS {mebibytes}Mb"
  static std::string Format(float delta_time, double allocated_bytes);
  static double Allocated_Bytes();

 protected:
  void OnCreate() override;
  void OnFrame() override;
  void OnUiPass() override;

 private:
  engine::Text* FLabel = nullptr;
};
