#pragma once
// The fade-in every list cell of the menus shares: the colours of its texts, images
// and (optionally) outline and shadow effects are captured once, and a newly shown
// cell starts black and returns to them over 0.25 s.

#include <algorithm>
#include <vector>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/geometry.h"
#include "engine/graphic_effect.h"
#include "engine/image.h"
#include "engine/text.h"

// The colour between c and black at factor k (0 = c, 1 = black), alpha kept.
inline engine::Color Towards_Black(engine::Color c, float k) {
  k = std::clamp(k, 0.0f, 1.0f);
  return {c.r * (1 - k), c.g * (1 - k), c.b * (1 - k), c.a};
}

class TCell_Fader {
 public:
  static constexpr float kFade_Time = 0.25f;

  // Captures every colour below root (inactive elements too).
  void Capture(engine::GameObject& root, bool with_effects) {
    root.VisitDepthFirst(true, [&](const engine::GameObject& o) {
      if (auto* t = o.GetComponent<engine::Text>()) FTexts.push_back({t, t->color});
      if (auto* i = o.GetComponent<engine::Image>()) FImages.push_back({i, i->color});
      if (with_effects) {
        for (auto* e : o.GetComponents<engine::GraphicEffect>()) FEffects.push_back({e, e->effect_color});
      }
      return false;
    });
  }
  // The colour an image returns to (a cell may change its background's default).
  void Set_Default(const engine::Image* image, engine::Color color) {
    for (auto& e : FImages) {
      if (e.element == image) e.color = color;
    }
  }
  void Start() {
    FFader_Time = kFade_Time;
    Paint();
  }
  // Once per frame.
  void Tick() {
    if (FFader_Time <= 0) return;
    FFader_Time = std::max(0.0f, FFader_Time - engine::Time().frame_time);
    Paint();
  }
  void Paint() const {
    const float k = 4 * FFader_Time;
    for (const auto& e : FTexts) e.element->color = Towards_Black(e.color, k);
    for (const auto& e : FImages) e.element->color = Towards_Black(e.color, k);
    for (const auto& e : FEffects) e.element->effect_color = Towards_Black(e.color, k);
  }
  float FFader_Time = 0;

 private:
  template <class T>
  struct TEntry {
    T* element;
    engine::Color color;
  };
  std::vector<TEntry<engine::Text>> FTexts;
  std::vector<TEntry<engine::Image>> FImages;
  std::vector<TEntry<engine::GraphicEffect>> FEffects;
};
