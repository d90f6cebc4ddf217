/*
 * Runs one window whose three pages share a name field, a key field and a single send button;
 * FPage decides what they mean. Setup wires the parts, Show notes the current owner's id and opens
 * page 0, and Update_Page refills the window for a page. Each edit goes through
 * Check_Login_Button, which decides whether the button may be pressed. A click turns it off and
 * leads to Send, on page 1 after a confirmation; the reply comes back as an event to OnEvent,
 * which ends in Outcome.
 */
#include "account/login_accout_window.h"

#include <algorithm>

#include "base/busy_window.h"
#include "base/flash_image.h"
#include "base/game_data.h"
#include "base/helper_ads.h"
#include "base/helper_audio.h"
#include "base/helper_patterns.h"
#include "base/helper_scene.h"
#include "base/message_toast.h"
#include "base/message_window.h"
#include "base/text_datas.h"
#include "common/debug_log.h"
#include "engine/button.h"
#include "engine/image.h"
#include "engine/input_field.h"
#include "engine/layout_fields.h"
#include "engine/text.h"
#include "net/client.h"
#include "net/event_args.h"
#include "net/leaderboard_datas.h"
#include "net/level_datas.h"
#include "net/title_client.h"
#include "net/user.h"

namespace {

std::string Menu(int n) { return TText_Datas::Instance().Get_Menu_Text(n); }

// The question before a restore and its yes.
constexpr int Text_Restore_Warning = 173;
constexpr int Text_Restore = 174;

// Gives 0 when there is no owner, so getting a first owner also counts as a change in
// IsChange_UId.
int Owner_Id() {
  const auto& owner = TUsers::Instance().Owner;
  return owner ? owner->Id : 0;
}

// The key is entered, and kept, as decimal digits only.
char32_t Digit_Only(const std::string&, size_t, char32_t c) { return c >= '0' && c <= '9' ? c : 0; }
char32_t No_Space(const std::string&, size_t, char32_t c) { return c == ' ' ? 0 : c; }

}  // namespace

void TLogin_Accout_Window::Configure(const engine::LayoutFields& fields) {
  Hints_AudioClip = fields.Clip("Hints_AudioClip");
  Error_AudioClip = fields.Clip("Error_AudioClip");
}

void TLogin_Accout_Window::Setup(TSetup& s) {
  FSelf_Image = s.Own<engine::Image>();
  Login_Account_Memo_Text = s.Child<engine::Text>("Login_Account_Memo_Text");
  Login_Account_Memo_Content = s.Object("Login_Account_Memo_Content");
  Login_ID_Label_Text = s.Child<engine::Text>("Login_ID_Label_Text");
  Login_ID_Text = s.Child<engine::Text>("Login_ID_Text");
  Login_Name_Label_Text = s.Child<engine::Text>("Login_Name_Label_Text");
  Login_Name_Memo_Text = s.Child<engine::Text>("Login_Name_Memo_Text");
  Login_Name_InputField = s.Child<engine::InputField>("Login_Name_InputField");
  Login_Key_Label_Text = s.Child<engine::Text>("Login_Key_Label_Text");
  Login_Key_Memo_Text = s.Child<engine::Text>("Login_Key_Memo_Text");
  Login_Key_InputField = s.Child<engine::InputField>("Login_Key_InputField");
  Login_Button = s.Child<engine::Button>("Login_Button");
  Login_Button_Text = s.Child<engine::Text>("Login_Button_Text");
  Close_Button = s.Child<engine::Button>("Close_Button");
  Close_Button_Text = s.Child<engine::Text>("Close_Button_Text");
  Set_Account_Button = s.Child<engine::Button>("Set_Account_Button");
  Get_Account_Button = s.Child<engine::Button>("Get_Account_Button");
  Forget_Account_Button = s.Child<engine::Button>("Forget_Account_Button");
  Set_Account_Button_Text = s.Child<engine::Text>("Set_Account_Button_Text");
  Get_Account_Button_Text = s.Child<engine::Text>("Get_Account_Button_Text");
  Forget_Account_Button_Text = s.Child<engine::Text>("Forget_Account_Button_Text");
  Group1 = s.Object("Group1");
  Group3 = s.Object("Group3");
  Message_Text = s.Child<engine::Text>("Message_Text");
  Busy_Image = s.Child<TBusy_Image>("Busy_Image");
  // The same object as Message_Text above: that pointer serves its words and colour, this one its
  // flashing.
  FMessage_Flash = s.Child<TFlash_Text>("Message_Text");
  FID_Flash = s.Child<TFlash_Text>("Login_ID_Text");

  Login_Name_InputField->character_filter = No_Space;
  Login_Key_InputField->content = engine::InputContent::DigitsPassword;
  Login_Key_InputField->character_filter = Digit_Only;
  // Listeners last, once every part is there; the window owns them.
  Login_Name_InputField->OnValueChanged().Add([this](const std::string&) { Check_Login_Button(); });
  Login_Key_InputField->OnValueChanged().Add([this](const std::string&) { Check_Login_Button(); });
  // Enter in either field is the window's main action.
  for (engine::InputField* field : {Login_Name_InputField, Login_Key_InputField})
    field->OnSubmit().Add([this](const std::string&) {
      Login_Button->Click();  // does nothing while the button is off
    });
  // After a send the button stays off until an edit or a tab change runs Check_Login_Button again.
  Login_Button->AddClickListener([this] {
    // One request at a time: the reply decides what the button does next.
    Login_Button->SetInteractable(false);
    if (FPage == 1) Confirm_Restore();
    else Send();
  });
  Set_Account_Button->AddClickListener([this] { Update_Page(0); });
  Get_Account_Button->AddClickListener([this] { Update_Page(1); });
  Forget_Account_Button->AddClickListener([this] { Update_Page(2); });
  Close_Button->AddClickListener([this] { Hide(); });
  // Registered under this window's pointer, which OnDestroy uses to take the listener out;
  // otherwise an event could reach a destroyed window.
  TEventArgs::Add_OnEventArgs(this, [this](const TEventArgs& e) { OnEvent(e); });
}

// Pages 0 and 1 send the same pair for opposite ends: one stores the binding, the other fetches an
// account by it. The answer arrives in OnEvent, which hides the busy image again.
void TLogin_Accout_Window::Send() {
  Busy_Image->Show();
  const std::string name = Login_Name_InputField->GetText();
  if (FPage == 0) TClient::Instance().Req_Set_Login(name, Login_Key_InputField->GetText());
  else if (FPage == 1) TClient::Instance().Req_Get_Login(name, Login_Key_InputField->GetText());
  else TClient::Instance().Req_Forget_Login(name);
}

void TLogin_Accout_Window::Confirm_Restore() {
  // A restore throws this device's own progress away: the player says so first.
  TMessage_Window* question = TMessage_Window::Instance();
  // Without the question no restore is sent. The click has already turned the button off, so it is
  // checked again to give the player another try.
  if (!question) {
    quellor::DebugLog("login window: no message window to ask before a restore");
    Check_Login_Button();
    return;
  }
  // The answer may come after this window is gone or has moved to another page. The token is
  // tested first, because Ready and FPage may be read only while the window lives.
  const std::weak_ptr<void> alive = Token();
  question->Show(
      Menu(Text_Restore_Warning), Menu(Text_Restore), [this, alive] {
        TMessage_Window::Off();
        if (alive.expired() || !Ready() || FPage != 1) return;
        Send();
      },
      Menu(7), [this, alive] {
        TMessage_Window::Off();
        // A no leaves the inputs as they are and only gives the button back if they still allow
        // it.
        if (!alive.expired() && Ready()) Check_Login_Button();
      });
}

void TLogin_Accout_Window::OnDestroy() { TEventArgs::Remove_OnEventArgs(this); }

// When Prepare fails, nothing is opened and the new callback is dropped without being called.
void TLogin_Accout_Window::Show(std::function<void()> _close_callback) {
  if (!Prepare()) return;
  FClose_callback = std::move(_close_callback);
  FOld_UId = Owner_Id();
  Busy_Image->Hide();
  Object().Rect().Stretch({0, 0}, {0, -static_cast<float>(THelper::AD_Height())});
  Object().BringToFront();
  // Starts a quarter-second fade that OnFrame carries on. Both are set together: FAction_Time0 is
  // the divisor there, and FAction_Time1 above 0 is what lets the fade run.
  FAction_Time0 = FAction_Time1 = 0.25f;
  if (FSelf_Image) FSelf_Image->color = engine::Color{0, 0, 0, 0};
  Set_Tab_Texts();
  Object().SetActive(true);
  Update_Page(0);
}

void TLogin_Accout_Window::Set_Tab_Texts() {
  Login_ID_Label_Text->SetText(Menu(61));
  Login_Name_Label_Text->SetText(Menu(62));
  Login_Key_Label_Text->SetText(Menu(63));
  Close_Button_Text->SetText(Menu(4));
  Login_Name_Memo_Text->SetText(Menu(72));
  Login_Key_Memo_Text->SetText(Menu(73));
  Set_Account_Button_Text->SetText(Menu(76));
  Get_Account_Button_Text->SetText(Menu(77));
  Forget_Account_Button_Text->SetText(Menu(78));
}

void TLogin_Accout_Window::Update_Texts() {
  if (!Ready()) return;
  // Words only: what the player typed and the outcome's colour stay.
  Set_Tab_Texts();
  Fill_Page_Texts();
  Message_Text->SetText(Menu(FMessage_No));
}

void TLogin_Accout_Window::Hide() {
  // The callback runs while the window is still active and can ask IsChange_UId. A copy is called,
  // so that the function lives through its own run even if FClose_callback is replaced meanwhile.
  if (FClose_callback) {
    auto action = FClose_callback;
    action();
  }
  Object().SetActive(false);
}

bool TLogin_Accout_Window::IsChange_UId() const { return Owner_Id() != FOld_UId; }

bool TLogin_Accout_Window::OnBack() {
  if (Ready()) Close_Button->Click();
  return true;
}

void TLogin_Accout_Window::OnFrame() {
  if (!Ready()) return;
  if (FAction_Time1 > 0) {
    // The background's alpha rises from 0 to 1: with 0.1 of the 0.25 seconds left it is 1 - 0.4 =
    // 0.6. The clamp at 0 makes a long last frame end at exactly 1.
    FAction_Time1 = std::max(0.0f, FAction_Time1 - engine::Time().frame_time);
    if (FSelf_Image) FSelf_Image->color = engine::Color{0, 0, 0, 1 - FAction_Time1 / FAction_Time0};
  }
}

void TLogin_Accout_Window::Fill_Page_Texts() {
  const std::string uid = std::to_string(Owner_Id());
  if (FPage == 0) {
    // A stored login name is what marks the account as bound; it picks both the memo and the
    // button's wording.
    const bool bound = !TGameData::Instance().Login_Name().empty();
    Login_Account_Memo_Text->SetText(
        TText_Datas::With_Line_Breaks(TText_Datas::Format(Menu(bound ? 85 : 60), {uid})));
    Login_Button_Text->SetText(Menu(bound ? 65 : 64));
  } else {
    Login_Account_Memo_Text->SetText(TText_Datas::With_Line_Breaks(Menu(FPage == 1 ? 74 : 75)));
    Login_Button_Text->SetText(Menu(FPage == 1 ? 79 : 81));
  }
  auto& content = Login_Account_Memo_Content->Rect();
  // Sized after the memo's text is set, since the height follows from it: a text 200 high gives a
  // box of 232.
  content.size_delta.y = Login_Account_Memo_Text->PreferredHeight() + 32;
}

void TLogin_Accout_Window::Set_Message(int number) {
  FMessage_No = number;
  Message_Text->SetText(Menu(number));
}

void TLogin_Accout_Window::Update_Page(int _page) {
  FPage = _page;
  Set_Account_Button->SetInteractable(FPage != 0);
  Get_Account_Button->SetInteractable(FPage != 1);
  Forget_Account_Button->SetInteractable(FPage != 2);
  // Stops the flashes an earlier outcome may have left running.
  FMessage_Flash->Show(false);
  FID_Flash->Show(false);

  auto& data = TGameData::Instance();
  // The inputs are filled before the button's own setting, which the check then refines.
  if (FPage == 0) {
    const bool bound = !data.Login_Name().empty();
    Group1->SetActive(true);
    Group3->SetActive(true);
    Login_ID_Text->SetText(std::to_string(Owner_Id()));
    Login_Name_InputField->SetText(data.Login_Name());
    Login_Key_InputField->SetText(data.Login_Key());
    Set_Message(bound ? 67 : 66);
    Message_Text->color = Green;
    // Provisional, like the value in the other branch: Check_Login_Button at the end has the last
    // word. It also says no while the fields hold exactly the stored pair.
    Login_Button->SetInteractable(false);
  } else {
    Group1->SetActive(FPage == 1);
    Group3->SetActive(FPage == 1);
    // The id of the account to restore is not known until the reply; OnEvent then writes it in.
    if (FPage == 1) Login_ID_Text->SetText("？？？");
    Login_Name_InputField->SetText("");
    Login_Key_InputField->SetText("");
    Set_Message(FPage == 1 ? 80 : 87);
    Login_Button->SetInteractable(true);
  }
  Message_Text->color.a = 1;
  Fill_Page_Texts();
  Check_Login_Button();
}

void TLogin_Accout_Window::Check_Login_Button() {
  if (!Ready()) return;
  const std::string& name = Login_Name_InputField->GetText();
  const std::string& key = Login_Key_InputField->GetText();
  bool ok = false;
  if (FPage == 2) {
    ok = !name.empty() && THelper::IsEmail(name);
  } else {
    auto& data = TGameData::Instance();
    // Pages 0 and 1 want an address, a key of at least six digits and a pair that differs from the
    // stored one: 12345 is too short, 123456 passes, and the stored pair itself is turned down.
    ok = !name.empty() && !key.empty() && THelper::IsEmail(name) && key.size() >= 6 &&
         !(name == data.Login_Name() && key == data.Login_Key());
  }
  Login_Button->SetInteractable(ok);
}

// The common ending of all three replies. Both message and toast are menu numbers; a toast of 0
// means none, and a failure shows none whatever number is passed.
void TLogin_Accout_Window::Outcome(bool success, int message, int toast) {
  Message_Text->color = success ? Green : Red;
  Set_Message(message);
  FMessage_Flash->Show(true);
  THelper::PlaySound(success ? Hints_AudioClip : Error_AudioClip);
  // The request just answered cannot be repeated as it stands; an edit brings the button back
  // through Check_Login_Button.
  Login_Button->SetInteractable(false);
  if (success && toast) TMessage_Toast::Add_Toast(Menu(toast), nullptr, 5);
}

void TLogin_Accout_Window::OnEvent(const TEventArgs& e) {
  using IDs = TEventArgs::IDs;
  if (e.ID != IDs::Ret_Set_Login && e.ID != IDs::Ret_Get_Login && e.ID != IDs::Ret_Forget_Login) return;
  if (!Ready()) return;
  Busy_Image->Hide();
  // A reply without Status_No reads as 0, which every branch below treats as a failure.
  const int status = e.Get<int>("Status_No").value_or(0);
  switch (e.ID) {
    case IDs::Ret_Set_Login:
      // Only a positive status stored a binding; anything else is a refusal.
      if (status <= 0) Outcome(false, 68, 0);
      else Outcome(true, 67, status == 2 ? 84 : 86);
      break;
    case IDs::Ret_Get_Login:
      if (status == -2) {
        Outcome(false, 71, 0);
      } else if (status == -1) {
        Outcome(false, 70, 0);
      } else if (status > 0) {
        // This relies on the owner being the restored one by the time the event arrives. Restoring
        // the account that was already active keeps the cached data, since its id equals the one
        // noted by Show.
        if (IsChange_UId()) Forget_Old_Account();
        Outcome(true, 69, 69);
        Login_ID_Text->SetText(std::to_string(Owner_Id()));
        FID_Flash->Show(true);
      } else {
        // Not found and not locked, yet nothing was restored: no success to show.
        Outcome(false, 70, 0);
      }
      break;
    // Only Ret_Forget_Login gets here, as the test at the top lets just three ids through.
    default:
      if (status <= 0) {
        Outcome(false, 83, 0);
      } else {
        Outcome(true, 82, 82);
        Login_ID_Text->SetText(std::to_string(Owner_Id()));
        FID_Flash->Show(true);
      }
      break;
  }
}

// The device now plays as another account: what the screens kept of the old one
// (progress, pages, rankings, challengers, the notice) goes, so that the reload shows
// only the new account's.
void TLogin_Accout_Window::Forget_Old_Account() {
  TTitle_Client::Instance().Reset();
  TLevel_Datas::Instance().Reset();
  TLevel_Page_Datas::Instance().Reset();
  TLeaderBoard_Datas::Instance().Reset();
  TLeaderBoard_Win_Datas::Instance().Reset();
}
