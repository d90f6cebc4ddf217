/*
 * Switches a single list page between two rankings and lays a detail panel over it for a tapped
 * player. Show() keeps the cancel callback, lights the tab used last and passes its page type to
 * TLeaderBoard_User_Page, which fetches and lists the rows. A tapped cell calls back into
 * Show_LeaderBorad_User_Image, whose overload settles whether level or win fields appear, and
 * OnFrame fades the panel in. The widget pointers are null until Setup has run, so Show() begins
 * with Prepare() and the detail calls test Ready().
 */
#pragma once
// TLeaderBoard_Window: the level ranking and the win ranking ("LeaderBoard_Window"
// under "Canvas", or built from its resource), with a detail panel for a player.

#include <functional>

#include "base/window_pattern.h"
#include "engine/audio_clip.h"
#include "menus/leaderboard_user_page.h"

namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine

class TLeaderBoard_Window : public TWindow<TLeaderBoard_Window> {
 public:
  static constexpr std::string_view Window_Name = "LeaderBoard_Window";
  static constexpr std::string_view Resource_Path = "Window/LeaderBoard_Window";

  void Show(std::function<void()> _cancel_callback);
  void Hide();
  void Show_LeaderBorad_User_Image(const TLeaderBoard_Data* _data);
  void Show_LeaderBorad_User_Image(const TLeaderBoard_Win_Data* _data);
  void Update_Page_Button();
  TPage_Type Page_Type() const { return FPage_Type; }
  bool Detail_Shown() const;

  void Configure(const engine::LayoutFields& fields) override;

  engine::Button* Level_Button = nullptr;
  engine::Text* Level_Button_Text = nullptr;
  engine::Button* Win_Button = nullptr;
  engine::Text* Win_Button_Text = nullptr;
  engine::Button* Close_Button = nullptr;
  engine::Text* Close_Button_Text = nullptr;
  TLeaderBoard_User_Page* FLeaderBoard_User_Page = nullptr;
  engine::Image* LeaderBoard_User_Image = nullptr;
  engine::Button* Close_LeaderBoard_User_Image_Button = nullptr;
  engine::Text* Close_LeaderBoard_User_Image_Button_Text = nullptr;
  engine::GameObject* LeaderBoard_User_Group = nullptr;
  engine::Image* ProFile_Image = nullptr;
  engine::Image* Flag_Image = nullptr;
  engine::Text *Rank_Text = nullptr, *Id_Text = nullptr, *NickName_Text = nullptr, *Star_Text = nullptr,
               *Play_Time_Text = nullptr, *Level_Text = nullptr, *Update_DateTime_Text = nullptr,
               *Win_Text = nullptr;
  engine::Image *iOS_Image = nullptr, *Android_Image = nullptr, *Desktop_Image = nullptr;
  engine::Image *Level_Image = nullptr, *Star_Image = nullptr, *Play_Time_Image = nullptr, *Win_Image = nullptr;
  engine::AudioClipRef Show_AudioClip, Click_AudioClip;

 protected:
  void Setup(TSetup& s) override;
  void OnFrame() override;
  bool OnBack() override;

 private:
  void Show_Page(TPage_Type type);
  void Open_Detail(const TRanking_Row_View& row, bool win);

  TPage_Type FPage_Type = TPage_Type::Level_Page;
  // Full length and remaining time of the panel's fade, in seconds. The first is a divisor and
  // must stay above 0; 0 in the second means no fade is running.
  float FAction_Time0 = 0.25f, FAction_Time1 = 0;
  // Empty when Close should hide the window itself.
  std::function<void()> FCancel_callback;
};
