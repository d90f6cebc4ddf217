#pragma once
// TInfo_Window: the information line shown during play ("Info_Window", built from
// "Window/Info_Window" when missing): a text on a plate that fits it, popping in with
// an elastic scale and fading out upwards in scale.

#include <string>

#include "base/window_pattern.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

class TInfo_Window : public TWindow<TInfo_Window> {
 public:
  static constexpr std::string_view Window_Name = "Info_Window";
  static constexpr std::string_view Resource_Path = "Window/Info_Window";

  void Show(const std::string& _info);
  void Hide();

  engine::Text* Info_Text = nullptr;
  engine::Image* Info_Text_Image = nullptr;

  // Units kept clear between the grown line and the window's side.
  static constexpr float kEdge_Margin = 16;
  // The scale the line pops in from and grows to on its way out.
  float Grown_Scale() const;
  // Seconds the line takes to grow and fade out.
  static constexpr float kHide_Seconds = 0.25f;
  // Shown and not on its way out.
  bool Showing() const { return Object().ActiveSelf() && !FHiding; }

 protected:
  void Setup(TSetup& s) override;

 private:
  engine::RectTransform* FSelf_Rect = nullptr;
  bool FHiding = false;
};
