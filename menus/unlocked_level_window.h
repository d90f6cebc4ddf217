#pragma once
// TUnlocked_Level_Window: asks whether to unlock a locked level by watching a video
// ("Unlocked_Level_Window" under "Canvas").

#include <functional>

#include "base/window_pattern.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

class TUnlocked_Level_Window : public TWindow<TUnlocked_Level_Window> {
 public:
  static constexpr std::string_view Window_Name = "Unlocked_Level_Window";
  static constexpr std::string_view Resource_Path = "";

  void Show(std::function<void()> _ok_callback, std::function<void()> _cancel_callback);
  void Hide();

  engine::Button* Cancel_Button = nullptr;
  engine::Button* OK_Button = nullptr;
  engine::Text* OK_Button_Text = nullptr;
  engine::Text* Message_Text = nullptr;
  engine::GameObject* Content_Group = nullptr;

 protected:
  void Setup(TSetup& s) override;
  bool OnBack() override;

 private:
  void Press(bool ok);
  std::function<void()> FOK_callback, FCancel_callback;
};
