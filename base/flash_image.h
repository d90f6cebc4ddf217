#pragma once
// Blinking: TFlash_Image and TFlash_Text stay fully visible for four fifths of each
// period and fade out in the last fifth, then jump back. With no input for
// Blink_Seconds after being shown they stand still, fully visible, until the next input.

#include "engine/component.h"
#include "engine/geometry.h"

namespace engine {
class Image;
class LayoutFields;
class Text;
}  // namespace engine

// The alpha at whole hundredths c (0..99) of a blink period.
float Flash_Alpha(int c);

class TFlash_Image : public engine::Behaviour {
 public:
  // Real seconds a blink goes on with nobody touching the game.
  static constexpr double Blink_Seconds = 10;

  // Blinks or not; either way the element is switched on, fully visible when not.
  void Show(bool _flag);
  void Hide();
  engine::Color color() const;
  engine::Image* Element() const { return Self_Image; }

  engine::Image* Self_Image = nullptr;

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  bool FAction_Flag = false;
  double Shown_At = 0;
};

class TFlash_Text : public engine::Behaviour {
 public:
  void Show(bool _flag);
  void Hiden();
  engine::Color color() const;
  engine::Text* Element() const { return Self_Text; }

  void Configure(const engine::LayoutFields& fields) override;

  engine::Text* Self_Text = nullptr;
  // Seconds per blink; 0 or less counts as 1.
  float Flash_Time = 1;

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  bool FAction_Flag = false;
  double Shown_At = 0;
};
