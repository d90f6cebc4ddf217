#pragma once
// TPa_Point_Image: one dot of the path drawn between two joined tiles; it fades in
// after its delay and stays.

#include "engine/component.h"
#include "engine/geometry.h"

namespace engine {
class Image;
}

class TPa_Point_Image : public engine::Behaviour {
 public:
  void Show(engine::Vec2 _pos, float _delay);
  void Hide();
  float Delay() const { return FDelay; }

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  engine::Image* FSelf_Image = nullptr;
  float FDelay = 0, FAction_Time0 = 0, FAction_Time1 = 0;
};
