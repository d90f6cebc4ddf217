// TLevels_Window: showing the menu, its buttons and the back key.

#include "menus/levels_window.h"

#include "base/ad_image.h"
#include "base/busy_window.h"
#include "base/fader_image.h"
#include "base/flash_image.h"
#include "base/game_data.h"
#include "base/helper_ads.h"
#include "base/helper_audio.h"
#include "base/message_window.h"
#include "base/setup.h"
#include "base/text_datas.h"
#include "common/state_reset.h"
#include "engine/button.h"
#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/preferences.h"
#include "engine/text.h"
#include "engine/tooltip.h"
#include "menus/menus_partners.h"
#include "menus/cover_swap.h"
#include "menus/leaderboard_window.h"
#include "menus/levels_page.h"
#include "menus/levels_page_window.h"
#include "net/send_cmd.h"
#include "net/title_client.h"
#include "net/user.h"


// Runs the level menu: its button bar, the hint count, the connection light and the level list
// inside it. Show lays the window out, and Update_Language fills in the texts and rebuilds the
// list, so it serves both opening and a change of language. The buttons either ask through the
// message window first or open another window under a cover. The selected page is shared static
// state, cached here and saved in the preferences, and the page grid reads it when it paints its
// rows.
const quellor::StateReset kLevels_Window_Reset("TLevels_Window", [] {
  TLevels_Window::Reset();
  // Both addresses are static and do not go away with a window object, so they are cleared
  // separately.
  TLevels_Window::Home_Page_Url.clear();
  TLevels_Window::Store_Page_Url.clear();
});

// -1 means the value has not been read yet; the first call loads it, with page 0 when nothing is
// saved, and later calls use the cached copy.
int TLevels_Window::Select_Page() {
  if (FSelect_Page == -1) FSelect_Page = engine::Engine::Current().Prefs().GetInt("Select_Page", 0);
  return FSelect_Page;
}

void TLevels_Window::Set_Select_Page(int value) {
  FSelect_Page = value;
  // Written through at once.
  engine::Engine::Current().Prefs().SetInt("Select_Page", value);
}

void TLevels_Window::Setup(TSetup& s) {
  FLevels_Page = s.Child<TLevels_Page>("Levels_Page");
  Exit_Button = s.Child<engine::Button>("Exit_Button");
  Hints_Button = s.Child<engine::Button>("Hints_Button");
  Hints_Button_Text = s.Child<engine::Text>("Hints_Button_Text");
  Velmora_Button = s.Child<engine::Button>("Velmora_Button");
  Binding_Account_Button = s.Child<engine::Button>("Binding_Account_Button");
  Binding_Account_Image = s.Child<engine::Image>("Binding_Account_Image");
  Rank_Button = s.Child<engine::Button>("Rank_Button");
  Rate_Button = s.Child<engine::Button>("Rate_Button");
  Options_Button = s.Child<engine::Button>("Options_Button");
  Free_Hits_Image = s.Child<TFlash_Image>("Free_Hits_Image");
  Link_State_Dot = s.Child<engine::Image>("Link_State_Dot");
  Link_State_Text = s.Child<engine::Text>("Link_State_Text");

  Exit_Button->AddClickListener([this] { OnClick_Exit(); });
  Hints_Button->AddClickListener([this] { OnClick_Hints(); });
  Velmora_Button->AddClickListener([this] {
    // The address is read when the player confirms, not when the listener is added, so it may be
    // filled in after Setup.
    Ask(93, [] { engine::Engine::Current().Device().OpenUrl(Home_Page_Url); });
  });
  Rate_Button->AddClickListener([this] {
    Ask(94, [] { engine::Engine::Current().Device().OpenUrl(Store_Page_Url); });
  });
  Rank_Button->AddClickListener([this] { OnClick_Rank(); });
  Options_Button->AddClickListener([this] { OnClick_Options(); });
  Binding_Account_Button->AddClickListener([this] { OnClick_Binding_Account(); });
}

void TLevels_Window::Lay_Out() {
  Object().Rect().Stretch({0, 0}, {0, -static_cast<float>(THelper::AD_Height())});
  Object().BringToFront();
}

void TLevels_Window::Show() {
  if (!Prepare()) return;
  TAD_Image::Off();
  THelper::PlayMusic("Bgm/Title", 1, 1, true);
  Lay_Out();
  Free_Hits_Image->Show(true);
  // Update_Language rebuilds the level list too.
  Update_Language();
  Update_Binding_Image();
  // Repaints the light at once, since Update_Language has just marked it as out of date.
  Show_Link_State();
  Object().SetActive(true);
}

void TLevels_Window::Hide() { Object().SetActive(false); }

void TLevels_Window::OnFrame() {
  // FLink_Shown holds what is on screen: 1 online, 0 offline, -1 to be redrawn. Comparing it each
  // frame means the text and colour are set only when the state differs.
  if (Ready() && FLink_Shown != (TSend_Cmd::Is_Online() ? 1 : 0)) Show_Link_State();
}

void TLevels_Window::Show_Link_State() {
  const bool online = TSend_Cmd::Is_Online();
  FLink_Shown = online ? 1 : 0;
  Link_State_Text->SetText(TText_Datas::Instance().Get_Menu_Text(online ? 5 : 8));
  Link_State_Dot->color = online ? engine::Color{0.36f, 0.84f, 0.54f, 1} : engine::Color{0.91f, 0.32f, 0.29f, 1};
}

void TLevels_Window::Update_Language() {
  if (!Ready()) return;
  Hints_Button_Text->SetText(std::to_string(TUsers::Instance().Hints));
  // The bar's buttons are pictures: their names show on hover and keyboard focus.
  const std::pair<engine::Button*, int> names[] = {
      {Exit_Button, 133},  {Velmora_Button, 134}, {Rate_Button, 135},           {Rank_Button, 136},
      {Hints_Button, 137}, {Options_Button, 120}, {Binding_Account_Button, 125},
  };
  for (const auto& [button, text] : names)
    if (auto* tip = button->Object().GetComponent<engine::Tooltip>())
      tip->text = TText_Datas::Instance().Get_Menu_Text(text);
  // -1 equals neither state, so the next frame redraws the light even if the connection has not
  // changed.
  FLink_Shown = -1;  // its word again, in the new language
  FLevels_Page->Show();
}

// Repaints only the cells now in view; the rows stay as they are, unlike the button handler below,
// which goes through the list's Show.
void TLevels_Window::Update_Level_Page() {
  if (Ready()) FLevels_Page->RefreshActiveCellViews();
}

void TLevels_Window::OnClick_Display_All_Level_Button() {
  if (Ready()) FLevels_Page->Show();
}

void TLevels_Window::OnClick_Page(int _page) {
  // Stored before the swap because the callback passes Select_Page() to the grid, and the grid's
  // rows work out their level numbers from it.
  Set_Select_Page(_page);
  engine::Ref<TLevels_Window> self(this);
  Swap_Under_Cover([self] {
    if (TLevels_Window* levels = self.Get()) levels->Hide();
    if (TLevels_Page_Window* grid = TLevels_Page_Window::Instance()) grid->Show(Select_Page());
  });
}

void TLevels_Window::Buy_Free_Hints_HandleShowResult(engine::AdResult result) {
  if (result == engine::AdResult::Finished) TTitle_Client::Instance().Req_Buy_Item("Free_Hints", 0);
}

// Puts a yes or no question and runs ok only on the first button. The message is closed before ok
// runs, so a message that ok opens is not closed along with it.
void TLevels_Window::Ask(int message, std::function<void()> ok) {
  TMessage_Window* window = TMessage_Window::Instance();
  if (!window) return;
  const TText_Datas& texts = TText_Datas::Instance();
  window->Show(texts.Get_Menu_Text(message), texts.Get_Menu_Text(6), [ok] {
    TMessage_Window::Off();
    ok();
  }, texts.Get_Menu_Text(7), [] { TMessage_Window::Off(); });
}

void TLevels_Window::OnClick_Exit() {
  TMessage_Window* window = TMessage_Window::Instance();
  if (!window) return;
  const TText_Datas& texts = TText_Datas::Instance();
  window->Show(texts.Get_Menu_Text(17), texts.Get_Menu_Text(18), [] {
    // Without a fader the exit scene is loaded directly, so leaving does not depend on the fade.
    if (TFader_Image* fader = TFader_Image::Instance()) fader->FaderIn(0.5f, std::string("ExitGame"));
    else engine::Engine::Current().LoadScene("ExitGame");
  }, texts.Get_Menu_Text(19), [window] { window->Hide(); });
}

void TLevels_Window::OnClick_Hints() {
  // Stays hidden, even if the player declines, until Show starts it again.
  Free_Hits_Image->Hide();
  TMessage_Window* window = TMessage_Window::Instance();
  if (!window) return;
  const TText_Datas& texts = TText_Datas::Instance();
  window->Show(texts.Get_Menu_Text(26), texts.Get_Menu_Text(6), [this, window] {
    // The callback carries no result, so Finished is passed by hand; this relies on the helper
    // calling it only when the reward is earned.
    THelper::Reward_For_Video([this] { Buy_Free_Hints_HandleShowResult(engine::AdResult::Finished); });
    window->Hide();
  }, texts.Get_Menu_Text(7), [window] { window->Hide(); });
}

void TLevels_Window::OnClick_Rank() {
  Swap_Under_Cover([] {
    if (TLeaderBoard_Window* board = TLeaderBoard_Window::Instance()) {
      // The board gets its own closing action, which removes it under a second cover. This menu is
      // not hidden meanwhile, so it is there again once the board is gone.
      board->Show([] { Swap_Under_Cover([] { TLeaderBoard_Window::Off(); }); });
    }
  });
}

// Opens the options under one cover and closes them under another. The Ref is checked after the
// options close, since the menu may be gone by then.
void TLevels_Window::OnClick_Options() {
  if (!TMenus_Partners::Current().Has_Account_Windows()) return;
  engine::Ref<TLevels_Window> self(this);
  Swap_Under_Cover([self] {
    TMenus_Partners::Current().Show_Options([self] {
      Swap_Under_Cover([self] {
        TMenus_Partners& account = TMenus_Partners::Current();
        if (account.Change_SystemLanguage()) {
          // The texts are loaded again before Update_Language, which reads its labels from them;
          // the other way round the menu would keep the old language.
          TText_Datas::Instance().Init();
          if (TLevels_Window* levels = self.Get()) levels->Update_Language();
        }
        account.Off_Options();
      });
    });
  });
}

void TLevels_Window::OnClick_Binding_Account() {
  TMenus_Partners& account = TMenus_Partners::Current();
  if (!account.Has_Account_Windows()) return;
  account.Show_Login([this] {
    // A different user id makes the menu's data belong to someone else, so the menu hides and
    // fresh title data is requested behind the busy window. With the same id only the binding mark
    // can have changed.
    if (TMenus_Partners::Current().IsChange_UId()) {
      Hide();
      if (TBusy_Window* busy = TBusy_Window::Instance()) busy->Show();
      TTitle_Client::Instance().Req_Title_Data();
    } else {
      Update_Binding_Image();
    }
  });
}

void TLevels_Window::Update_Binding_Image() {
  // The mark shows while a login name is stored and is hidden when the name is empty.
  Binding_Account_Image->Object().SetActive(!TGameData::Instance().Login_Name().empty());
}

// Reached only when no dialog, ranking or options window stands above this menu, so
// one press never closes one and opens another.
bool TLevels_Window::OnBack() {
  // Goes through the exit button's listener, so the back key asks the same question before
  // leaving.
  if (Ready()) Exit_Button->Click();
  return true;
}
