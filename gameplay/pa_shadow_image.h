#pragma once
// TPaShadow_Image: a tile's drop shadow. The shadows mark the level's shape for the
// whole game and fade out when the board is cleared.

#include "engine/component.h"
#include "engine/geometry.h"

namespace engine {
class Image;
}

class TPaShadow_Image : public engine::Behaviour {
 public:
  void Show(int _idx_x, int _idx_y);
  void Hide(bool _fader);
  bool Shown() const;
  engine::Color Default_Color() const { return FDefault_Color; }

 protected:
  void OnCreate() override;

 private:
  engine::Image* FSelf_Image = nullptr;
  engine::Color FDefault_Color{0, 0, 0, 0.4f};
};
