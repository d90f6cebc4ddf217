// TUnlocked_Level_Window: the question and its two answers.

#include "menus/unlocked_level_window.h"

#include "base/helper_ads.h"
#include "base/setup.h"
#include "base/text_datas.h"
#include "engine/button.h"
#include "engine/text.h"

// Both buttons end in Press, so an answer runs its callback and closes the window the same way.
void TUnlocked_Level_Window::Setup(TSetup& s) {
  Cancel_Button = s.Child<engine::Button>("Cancel_Button");
  OK_Button = s.Child<engine::Button>("OK_Button");
  OK_Button_Text = s.Child<engine::Text>("OK_Button_Text");
  Message_Text = s.Child<engine::Text>("Message_Text");
  Content_Group = s.Object("Content_Group");
  OK_Button->AddClickListener([this] { Press(true); });
  Cancel_Button->AddClickListener([this] { Press(false); });
}

void TUnlocked_Level_Window::Show(std::function<void()> _ok_callback, std::function<void()> _cancel_callback) {
  // Nothing is touched until Prepare succeeds, because the lines below use the elements that Setup
  // finds.
  if (!Prepare()) return;
  // The negative offset takes the ad's height off the window's area, read anew at each showing.
  Object().Rect().Stretch({0, 0}, {0, -static_cast<float>(THelper::AD_Height())});
  Object().BringToFront();
  FOK_callback = std::move(_ok_callback);
  FCancel_callback = std::move(_cancel_callback);
  Message_Text->SetText(TText_Datas::Instance().Get_Menu_Text(39));
  OK_Button_Text->SetText(TText_Datas::Instance().Get_Menu_Text(38));
  Object().SetActive(true);
}

void TUnlocked_Level_Window::Hide() { Object().SetActive(false); }

void TUnlocked_Level_Window::Press(bool ok) {
  // The callback may show this window again with new callbacks: run a copy.
  std::function<void()> action = ok ? FOK_callback : FCancel_callback;
  // Either callback may be empty; the press then just closes the window.
  if (action) action();
  Hide();
}

// Back counts as Cancel, so the cancel callback runs too. It returns true even when the window is
// not ready.
bool TUnlocked_Level_Window::OnBack() {
  if (Ready()) Cancel_Button->Click();
  return true;
}
