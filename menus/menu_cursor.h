#pragma once
// TMenu_Cursor: the menus by keyboard or gamepad. The arrow keys (and the pad's
// cross) move a highlight between the buttons of the front-most window, to the nearest
// one in that direction, scrolling a list when the next button is outside its view;
// Enter (the pad's A) presses it. The highlight shows from the first arrow key and
// hides at the next tap. The board has its own cursor: the play window is left alone.

#include "engine/component.h"
#include "engine/geometry.h"
#include "engine/ref.h"

namespace engine {
class Button;
class GameObject;
class Image;
}  // namespace engine

class TMenu_Cursor : public engine::Behaviour {
 public:
  engine::Button* Focused() const { return FFocus.Get(); }

 protected:
  void OnFrame() override;

 private:
  engine::GameObject* Front_Window() const;
  void Move(engine::GameObject& window, engine::Vec2 direction);
  void Place();

  engine::Ref<engine::Image> FImage;
  engine::Ref<engine::Button> FFocus;
  bool FShown = false;
  engine::Vec2 FPointer;
};
