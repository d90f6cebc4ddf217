#pragma once
// TLevels_Window: the main menu ("Levels_Window" under "Canvas", or built from
// "Window/TLevels_Window"): the level menu and the bar of buttons that lead out of
// it (leave, free hints, home page, rankings, rate, options, account).

#include "base/window_pattern.h"
#include "engine/ad_service.h"

namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine
class TFlash_Image;
class TLevels_Page;

class TLevels_Window : public TWindow<TLevels_Window> {
 public:
  static constexpr std::string_view Window_Name = "Levels_Window";
  static constexpr std::string_view Resource_Path = "Window/TLevels_Window";

  // The level page last opened, kept in the stored preferences ("Select_Page").
  static int Select_Page();
  static void Set_Select_Page(int value);
  // Forgets the kept page (a new run, or a test's fresh preferences).
  static void Reset() { FSelect_Page = -1; }

  void Show();
  void Hide();
  void Update_Language();
  void Update_Level_Page();
  void RefreshActiveCellViews() { Update_Level_Page(); }
  void OnClick_Page(int _page);
  void OnClick_Display_All_Level_Button();
  void Buy_Free_Hints_HandleShowResult(engine::AdResult result);

  TLevels_Page* FLevels_Page = nullptr;
  engine::Button* Exit_Button = nullptr;
  engine::Button* Hints_Button = nullptr;
  engine::Text* Hints_Button_Text = nullptr;
  engine::Button* Velmora_Button = nullptr;
  engine::Button* Binding_Account_Button = nullptr;
  engine::Image* Binding_Account_Image = nullptr;
  engine::Button* Rank_Button = nullptr;
  engine::Button* Rate_Button = nullptr;
  engine::Button* Options_Button = nullptr;
  TFlash_Image* Free_Hits_Image = nullptr;
  // Whether the game server answers: "Online" or "Offline" by a coloured dot.
  engine::Image* Link_State_Dot = nullptr;
  engine::Text* Link_State_Text = nullptr;

  // Deployment settings: the maker's home page and the app's store page.
  static inline std::string Home_Page_Url;
  static inline std::string Store_Page_Url;

 protected:
  void Setup(TSetup& s) override;
  bool OnBack() override;
  void OnFrame() override;

 private:
  void Lay_Out();
  void Ask(int message, std::function<void()> ok);
  void OnClick_Exit();
  void OnClick_Hints();
  void OnClick_Rank();
  void OnClick_Options();
  void OnClick_Binding_Account();
  void Update_Binding_Image();
  void Show_Link_State();
  int FLink_Shown = -1;  // the link state on screen: 1 online, 0 offline, -1 none yet

  static inline int FSelect_Page = -1;
};
