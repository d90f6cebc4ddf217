#pragma once
// TMenu_Cursor: every window by keyboard or gamepad. The arrow keys (and the pad's
// cross) move a mark between the buttons, switches and sliders of the front-most window,
// to the nearest one in that direction, scrolling a list when the next one is outside its
// view; Enter (the pad's A) presses a button or flips a switch, and Left/Right change a
// slider that has the mark. The mark (corner brackets, unlike the filled look of a
// selection) shows from the first arrow key and hides at the next tap. Only the play
// window itself is left to the board's own cursor: windows over it take the keys here.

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
  // Lays the mark round target, a little outside it. Round something smaller than the
  // mark's corners the whole mark is scaled down, so that its brackets keep their
  // thickness instead of being squeezed into hairlines.
  static void Fit_Mark(engine::GameObject& mark, engine::GameObject& target);

  // The button with the mark (null when the mark is on a switch or a slider).
  engine::Button* Focused() const;
  // What has the mark: a button, a switch or a slider.
  engine::GameObject* Focused_Object() const;

 protected:
  void OnFrame() override;

 private:
  static engine::GameObject* Front_Window();
  void Move(engine::GameObject& window, engine::Vec2 direction);
  void Place();
  bool Slide(float step);

  engine::Ref<engine::Image> FImage;
  engine::Ref<engine::Component> FFocus;
  bool FShown = false;
  engine::Vec2 FPointer;
};
