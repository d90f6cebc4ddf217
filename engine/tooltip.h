#pragma once
// A short label naming an element: shown above it while the mouse rests on it (after
// `delay` seconds) or while the keyboard cursor stands on it (InputState's keyboard
// focus), kept inside the canvas. The screen sets `text` (from its menu texts).

#include <string>

#include "engine/component.h"
#include "engine/ref.h"

namespace engine {

class GameObject;
class Text;

class Tooltip : public Component {
 public:
  std::string text;
  float delay = 0.35f;
  int font_size = 24;

  bool Shown() const;
  void Configure(const LayoutFields& fields) override;

 protected:
  void OnCreate() override;
  void OnAfterFrame() override;
  void OnDeactivate() override;

 private:
  void Place();
  Ref<GameObject> bubble_;
  Ref<Text> label_;
  float hovered_for_ = 0;
};

}  // namespace engine
