// TLeaderBoard_Window: the two tabs, the detail panel and closing.

#include "menus/leaderboard_window.h"

#include <algorithm>

#include "base/ad_image.h"
#include "base/helper_ads.h"
#include "base/helper_audio.h"
#include "base/helper_format.h"
#include "base/setup.h"
#include "base/text_datas.h"
#include "engine/button.h"
#include "engine/image.h"
#include "engine/layout_fields.h"
#include "engine/text.h"
#include "menus/player_views.h"
#include "net/leaderboard_datas.h"
#include "net/user.h"

void TLeaderBoard_Window::Configure(const engine::LayoutFields& fields) {
  Show_AudioClip = fields.Clip("Show_AudioClip");
  Click_AudioClip = fields.Clip("Click_AudioClip");
}

void TLeaderBoard_Window::Setup(TSetup& s) {
  auto text = [&](std::string_view name) { return s.Child<engine::Text>(name); };
  auto image = [&](std::string_view name) { return s.Child<engine::Image>(name); };
  auto button = [&](std::string_view name) { return s.Child<engine::Button>(name); };
  Level_Button = button("Level_Button");
  Level_Button_Text = text("Level_Button_Text");
  Win_Button = button("Win_Button");
  Win_Button_Text = text("Win_Button_Text");
  Close_Button = button("Close_Button");
  Close_Button_Text = text("Close_Button_Text");
  FLeaderBoard_User_Page = s.Child<TLeaderBoard_User_Page>("LeaderBoard_User_Page");
  LeaderBoard_User_Image = image("LeaderBoard_User_Image");
  Close_LeaderBoard_User_Image_Button = button("Close_LeaderBoard_User_Image_Button");
  Close_LeaderBoard_User_Image_Button_Text = text("Close_LeaderBoard_User_Image_Button_Text");
  LeaderBoard_User_Group = s.Object("LeaderBoard_User_Group");
  // The detail's fields are looked up below its group, apart from the window's own.
  bool detail_ok = TSetup::Run(*LeaderBoard_User_Group, [&](TSetup& d) {
    auto detail_text = [&](std::string_view name) { return d.Child<engine::Text>(name); };
    auto detail_image = [&](std::string_view name) { return d.Child<engine::Image>(name); };
  ProFile_Image = detail_image("ProFile_Image");
  Flag_Image = detail_image("Flag_Image");
  Rank_Text = detail_text("Rank_Text");
  Id_Text = detail_text("Id_Text");
  NickName_Text = detail_text("NickName_Text");
  Star_Text = detail_text("Star_Text");
  Play_Time_Text = detail_text("Play_Time_Text");
  Level_Text = detail_text("Level_Text");
  Update_DateTime_Text = detail_text("Update_DateTime_Text");
  Win_Text = detail_text("Win_Text");
  iOS_Image = detail_image("iOS_Image");
  Android_Image = detail_image("Android_Image");
  Desktop_Image = detail_image("Desktop_Image");
  Level_Image = detail_image("Level_Image");
  Star_Image = detail_image("Star_Image");
  Play_Time_Image = detail_image("Play_Time_Image");
  Win_Image = detail_image("Win_Image");
  });
  // The nested run reports failure by its result, so it is turned into an exception here. That
  // stops Setup before listeners are attached to a window whose detail fields are incomplete.
  if (!detail_ok) throw TLookup_Error(THelper::Missing_Child_Text(&Object(), "LeaderBoard_User_Group"));

  Level_Button->AddClickListener([this] { Show_Page(TPage_Type::Level_Page); });
  Win_Button->AddClickListener([this] { Show_Page(TPage_Type::Win_Page); });
  Close_Button->AddClickListener([this] {
    THelper::PlaySound(Click_AudioClip);
    if (FCancel_callback) {
      // Runs a copy, because the callback may call Show() again and so replace FCancel_callback
      // while it is still running. The window does not hide itself in this case; that is left to
      // the callback.
      auto action = FCancel_callback;
      action();
    } else {
      Hide();
    }
  });
  // The panel starts hidden and is opened by Open_Detail when a row is tapped.
  LeaderBoard_User_Image->Object().SetActive(false);
  // Closing the panel leaves the page's selection alone, so the tapped row stays lit in the list.
  Close_LeaderBoard_User_Image_Button->AddClickListener(
      [this] { LeaderBoard_User_Image->Object().SetActive(false); });
}

// Does nothing if the window cannot be prepared, since the lines below use the widgets found in
// Setup. An empty callback is allowed: Close then simply hides the window.
void TLeaderBoard_Window::Show(std::function<void()> _cancel_callback) {
  if (!Prepare()) return;
  TAD_Image::Off();
  FCancel_callback = std::move(_cancel_callback);
  Object().Rect().Stretch({0, 0}, {0, -static_cast<float>(THelper::AD_Height())});
  THelper::PlaySound(Show_AudioClip);
  Object().BringToFront();
  const TText_Datas& texts = TText_Datas::Instance();
  Close_Button_Text->SetText(texts.Get_Menu_Text(4));
  Close_LeaderBoard_User_Image_Button_Text->SetText(texts.Get_Menu_Text(4));
  Level_Button_Text->SetText(texts.Get_Menu_Text(198));
  Win_Button_Text->SetText(texts.Get_Menu_Text(199));
  // FPage_Type survives Hide(), so the window reopens on the tab used last; a new window starts
  // with the level ranking.
  Update_Page_Button();
  Object().SetActive(true);
  FLeaderBoard_User_Page->Show(FPage_Type);
  // A detail panel left open when the window was hidden would otherwise appear again over the
  // list.
  LeaderBoard_User_Image->Object().SetActive(false);
}

// Just deactivates the window. The page keeps its rows and scroll position, which the next Show()
// reuses if the total has not changed.
void TLeaderBoard_Window::Hide() { Object().SetActive(false); }

// The pointer is null until Setup has run, so this may be asked earlier and answers false.
bool TLeaderBoard_Window::Detail_Shown() const {
  return LeaderBoard_User_Image && LeaderBoard_User_Image->Object().ActiveSelf();
}

// The tab of the current page is disabled, so it cannot be pressed again while its ranking is
// shown.
void TLeaderBoard_Window::Update_Page_Button() {
  Level_Button->SetInteractable(FPage_Type != TPage_Type::Level_Page);
  Win_Button->SetInteractable(FPage_Type != TPage_Type::Win_Page);
  // The page shown is the lit tab, bright orange with dark words; the other is dimmed
  // to brown, where white words read.
  constexpr engine::Color kOn_Lit{0.227f, 0.18f, 0.165f, 1}, kOn_Dim{1, 1, 1, 1};
  Level_Button_Text->color = FPage_Type == TPage_Type::Level_Page ? kOn_Lit : kOn_Dim;
  Win_Button_Text->color = FPage_Type == TPage_Type::Win_Page ? kOn_Lit : kOn_Dim;
}

void TLeaderBoard_Window::Show_Page(TPage_Type type) {
  // Set before Update_Page_Button, which reads it to choose the lit tab.
  FPage_Type = type;
  Update_Page_Button();
  FLeaderBoard_User_Page->Show(type);
}

// Fills the one panel shared by both rankings; win decides which of the two sets of icons and
// texts is visible.
void TLeaderBoard_Window::Open_Detail(const TRanking_Row_View& row, bool win) {
  // A tap can reach a row that is still a placeholder or pending; there is nothing to show for it
  // yet.
  if (row.flag < kRow_Filled) return;
  // Starts fully transparent; OnFrame raises the alpha from here.
  LeaderBoard_User_Image->color = {0, 0, 0, 0};
  LeaderBoard_User_Image->Object().SetActive(true);
  LeaderBoard_User_Image->Object().BringToFront();
  // Arms the fade: FAction_Time1 counts down to 0 while FAction_Time0 keeps the full length as the
  // divisor. Opening another player restarts it.
  FAction_Time0 = FAction_Time1 = 0.25f;
  Level_Image->Object().SetActive(!win);
  Star_Image->Object().SetActive(!win);
  Win_Image->Object().SetActive(win);
  Play_Time_Image->Object().SetActive(true);
  Star_Text->Object().SetActive(!win);
  Level_Text->Object().SetActive(!win);
  Win_Text->Object().SetActive(win);
  Rank_Text->SetText(THelper::Print_Rank(row.idx, false));
  Play_Time_Text->SetText(THelper::Print_Timer(row.play_time));
  if (win) {
    Win_Text->SetText(" x " + std::to_string(row.win));
  } else {
    Star_Text->SetText("\u2605 x " + std::to_string(row.star));
    Level_Text->SetText("Lv" + std::to_string(row.level));
  }
  if (row.user) {
    NickName_Text->SetText(row.user->NickName.value_or(""));
    Id_Text->SetText(std::to_string(row.user->Id));
    Show_Profile(ProFile_Image, row.user);
    Show_Flag(Flag_Image, row.user);
  } else {
    // The panel is reused from player to player, so without this the name and id of the previous
    // one would remain.
    NickName_Text->SetText("");
    Id_Text->SetText("");
  }
  Show_Platform(iOS_Image, Android_Image, Desktop_Image, row.user);
  Update_DateTime_Text->SetText(row.update_time ? THelper::Print_DateTime(*row.update_time) : std::string());
}

// The type of the row picks the overload, and with it the fields shown. Ready() is tested because
// Open_Detail uses the widgets without checking them.
void TLeaderBoard_Window::Show_LeaderBorad_User_Image(const TLeaderBoard_Data* _data) {
  if (_data && Ready()) Open_Detail(Ranking_Row_View(_data), false);
}

void TLeaderBoard_Window::Show_LeaderBorad_User_Image(const TLeaderBoard_Win_Data* _data) {
  if (_data && Ready()) Open_Detail(Ranking_Row_View(_data), true);
}

void TLeaderBoard_Window::OnFrame() {
  if (!Ready()) return;
  if (FAction_Time1 > 0) {
    // Clamped at 0, so the last step gives an alpha of exactly 1 even when a long frame overshoots
    // the end.
    FAction_Time1 = std::max(0.0f, FAction_Time1 - engine::Time().frame_time);
    // With 0.1 s of 0.25 s left the alpha is 1 - 0.4 = 0.6.
    LeaderBoard_User_Image->color = {0, 0, 0, 1 - FAction_Time1 / FAction_Time0};
  }
}

// Presses the buttons instead of hiding things directly, so Back takes the same path as a tap,
// with the click sound and cancel callback of Close. It returns true even when the window is not
// ready.
bool TLeaderBoard_Window::OnBack() {
  if (!Ready()) return true;
  // The detail panel closes first; then the window.
  if (Detail_Shown()) Close_LeaderBoard_User_Image_Button->Click();
  else Close_Button->Click();
  return true;
}
