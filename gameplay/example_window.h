#pragma once
// TExample_Window: the smallest screen on the window pattern, kept as the worked
// example of gameplay/README.md. It shows the player's id: Show asks the game server
// (a login), a spinner turns while the reply is slow to come, and Close or the back
// key closes it.

#include <string_view>

#include "base/window_pattern.h"
#include "engine/task_runner.h"

class TBusy_Image;
namespace engine {
class Button;
class Text;
}  // namespace engine

class TExample_Window : public TWindow<TExample_Window> {
 public:
  static constexpr std::string_view Window_Name = "Example_Window";
  static constexpr std::string_view Resource_Path = "Window/Example_Window";

  void Show();
  void Hide();

  engine::Text* Title_Text = nullptr;
  engine::Text* Player_Id_Text = nullptr;
  engine::Button* Close_Button = nullptr;
  engine::Text* Close_Button_Text = nullptr;
  TBusy_Image* Busy_Image = nullptr;

  // A reply quicker than this shows no spinner at all.
  static constexpr float Spinner_Delay = 0.3f;

 protected:
  void Setup(TSetup& s) override;
  bool OnBack() override;
  void OnDestroy() override;

 private:
  void Show_Player();

  engine::TaskId FSpinner_Task = 0;
};
