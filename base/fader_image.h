#pragma once
// TFader_Image: the full-screen cover for screen changes ("Fader_Image" under
// "Canvas"). Fades run on real time, after the frame is drawn, so a long frame (a
// scene being built) does not eat the fade.

#include <functional>
#include <string>
#include <vector>

#include "base/window_pattern.h"
#include "engine/geometry.h"

namespace engine {
class Image;
}

class TFader_Image : public TWindow<TFader_Image> {
 public:
  static constexpr std::string_view Window_Name = "Fader_Image";
  static constexpr std::string_view Resource_Path = "";

  // Covers the screen at once.
  void Mask_On();
  // Already on screen: the end action runs at once. Otherwise the cover fades in over
  // _time seconds and the end action runs then.
  void FaderIn(float _time, std::function<void()> _callback);
  // The end action loads the scene (when the name is not empty).
  void FaderIn(float _time, const std::string& _scene_name);
  // Fades out over _time seconds whether or not it is on screen, then switches off.
  void FaderOut(float _time, std::function<void()> _callback);

  bool Busy() const { return FBuys_Flag; }

 protected:
  void Setup(TSetup& s) override;
  void OnUiPass() override;

 private:
  struct TFade {
    bool fade_in;
    float length;
    double start;
    std::function<void()> end_action;
  };
  void Cover();
  void Start(bool fade_in, float length, std::function<void()> end_action);

  engine::Image* FSelf_Image = nullptr;
  engine::Color FDefault_Color;
  bool FBuys_Flag = false;
  std::vector<TFade> FFades;
};
