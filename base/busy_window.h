#pragma once
// The busy indicators: TBusy_Window covers and blocks the whole screen while a screen
// waits ("Busy_Window" under "Canvas"); TBusy_Image is the same spinner placed inside
// another window. Both spin twelve images "Loading_Image0" to "Loading_Image11".

#include <array>

#include "base/window_pattern.h"

namespace engine {
class Image;
}

using TLoading_Images = std::array<engine::Image*, 12>;

// Looks the twelve images up (required).
TLoading_Images Find_Loading_Images(TSetup& s);
// Image (a + i) mod 12 gets the grey i/12 of the way from black to white, with a the
// running time in twelfths of a second: the brightest image moves on 12 times a second.
void Spin_Loading_Images(const TLoading_Images& images, double running_time);

class TBusy_Window : public TWindow<TBusy_Window> {
 public:
  static constexpr std::string_view Window_Name = "Busy_Window";
  static constexpr std::string_view Resource_Path = "";

  // Does nothing when already on screen.
  void Show();
  void Hide();

  TLoading_Images Loading_Image_ary{};

 protected:
  void Setup(TSetup& s) override { Loading_Image_ary = Find_Loading_Images(s); }
  void OnFrame() override;
};

class TBusy_Image : public TSetup_Behaviour {
 public:
  void Show();
  void Hide();

  TLoading_Images Loading_Image_ary{};

 protected:
  void Setup(TSetup& s) override { Loading_Image_ary = Find_Loading_Images(s); }
  void OnFrame() override;
};
