#pragma once
// TAD_Image: the strip at the top of the screen ("TAD_Image" under "Canvas") that
// keeps room for the banner and for a notch. It hides no window: the rule of which
// window is in front and the back key look past it.

#include "base/window_pattern.h"

class TAD_Image : public TWindow<TAD_Image> {
 public:
  static constexpr std::string_view Window_Name = "TAD_Image";
  static constexpr std::string_view Resource_Path = "";

  // Asks for the banner and lays the strip over it, unless the account has the banner
  // removed (then as Hide).
  void Show();
  // Keeps only the room still needed (the notch, or the height it had while the banner
  // was on), or switches the strip off; hides the banner.
  void Hide();
  // Finds the strip and hides it.
  static void Off();

  bool SeeThrough() const override { return true; }

 protected:
  void Setup(TSetup&) override {}

 private:
  void Lay_Out(int height);
};
