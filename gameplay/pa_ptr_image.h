#pragma once
// TPa_Ptr_Image: a frame laid over a tile: the two selection marks and the two hint
// marks. A hint mark blinks once a second until it is hidden.

#include "engine/component.h"
#include "gameplay/timed_action.h"

namespace engine {
class GameObject;
class Image;
}

class TPa_Ptr_Image : public engine::Behaviour {
 public:
  enum class TAction_Type { None = 0, Show = 1, Shake = 2, Flash = 3 };

  void Show(const engine::GameObject& _tran);
  void Shake(const engine::GameObject& _tran, float _delay);
  void Flash(const engine::GameObject& _tran, float _delay);
  void Hide();
  bool Shown() const;
  TAction_Type Action() const { return FAction_Type; }

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  void Place(const engine::GameObject& tile, float scale);
  engine::Image* FSelf_Image = nullptr;
  TAction_Type FAction_Type = TAction_Type::None;
  TTimed_Action FTime;
};
