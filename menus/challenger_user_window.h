#pragma once
// TChallenger_User_Window: up to five players whose recorded plays of the level can
// be played against ("TChallenger_User_Window" under "Canvas", or built from its
// resource). The player picks one, lets chance pick, plays alone, or closes it.

#include <array>
#include <memory>

#include "base/window_pattern.h"

namespace engine {
class Button;
class Image;
class ScrollView;
class Text;
}  // namespace engine
class TUser;

class TChallenger_User_Image : public engine::Behaviour {
 public:
  void Show(const std::shared_ptr<TUser>& _user);
  void Hide();
  const std::shared_ptr<TUser>& User() const { return FUser; }

  engine::Image* ProFile_Image = nullptr;
  engine::Image* Flag_Image = nullptr;
  engine::Image* iOS_Image = nullptr;
  engine::Image* Android_Image = nullptr;
  engine::Image* Desktop_Image = nullptr;
  engine::Text* NickName_Text = nullptr;
  engine::Text* Rank_Text = nullptr;
  engine::Text* Level_Text = nullptr;
  engine::Text* Winner_Text = nullptr;
  engine::Image* Icon_Image = nullptr;
  engine::Button* Challenger_Button = nullptr;
  engine::Text* Challenger_Button_Text = nullptr;

 protected:
  void OnCreate() override;

 private:
  bool FReady = false;
  std::shared_ptr<TUser> FUser;
};

class TChallenger_User_Window : public TWindow<TChallenger_User_Window> {
 public:
  static constexpr std::string_view Window_Name = "TChallenger_User_Window";
  static constexpr std::string_view Resource_Path = "Window/TChallenger_User_Window";

  void Show();
  void Hide();

  engine::Button* Cancel_Button = nullptr;
  std::array<TChallenger_User_Image*, 5> Challenger_User_Image_ary{};
  engine::ScrollView* Scroll_View = nullptr;
  engine::Text* Title_Text = nullptr;
  engine::Button* Single_Play_Button = nullptr;
  engine::Text* Single_Play_Button_Text = nullptr;
  engine::Button* Challenger_Play_Button = nullptr;
  engine::Text* Challenger_Play_Button_Text = nullptr;

  // Card height including spacing.
  static constexpr float kCard_Size = 176;

 protected:
  void Setup(TSetup& s) override;
  bool OnBack() override;
};
