// The login account window as a player uses it, against a real game server: binding
// (first, changed, refused), restoring (right key, wrong key, locked), the forgotten
// key, and the validation that keeps bad input from the server.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "account/login_accout_window.h"
#include "account_fixture.h"
#include "base/flash_image.h"
#include "base/message_window.h"
#include "engine/button.h"
#include "engine/input_field.h"
#include "engine/text.h"

namespace {

using IDs = TEventArgs::IDs;

std::string Menu(int n) { return TText_Datas::Instance().Get_Menu_Text(n); }

// Starts each test with a fresh device, logged in and with the window open. A test that needs a
// second device replaces device and calls Open again, because window points into the old device's
// scene.
class LoginWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    device = std::make_unique<TDevice>(Fresh_Device("login"));
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with a
    // failed login or a null window.
    ASSERT_TRUE(device->Login());
    Open();
  }
  void TearDown() override { device.reset(); }

  void Open() {
    window = TLogin_Accout_Window::Instance();
    ASSERT_NE(window, nullptr);
    // The callback samples IsChange_UId at the moment of closing, which is when a caller of the
    // window would ask for it.
    window->Show([this] { ++closed; changed_on_close = window->IsChange_UId(); });
    h().Step();
  }
  engine::Harness& h() { return *device->h; }
  bool Button_On() { return window->Login_Button->Interactable(); }
  std::string Message() { return window->Message_Text->GetText(); }
  // Steps up to 30 frames and stops at the first dimmed one, so a call moves the game on by a
  // varying number of frames.
  bool Flashing(engine::Text* text) {
    // A flashing text drops its alpha in the last fifth of each second.
    for (int i = 0; i < 30; ++i) {
      h().Step();
      if (text->color.a < 0.99f) return true;
    }
    return false;
  }
  // Gives an empty string when no toast is found; Expect_Outcome relies on that when its toast
  // number is 0.
  std::string Toast() {
    engine::GameObject* toast = h().Find("Message_Toast");
    if (!toast) return "";
    return toast->FindChild("Message_Text")->GetComponent<engine::Text>()->GetText();
  }
  // Types into both fields (emptied first) on the current page.
  void Enter(const std::string& name, const std::string& key) {
    // Typing adds to what a field already holds, so text left from an earlier entry would mix with
    // the new one. An empty argument leaves its field empty without typing, which page 2 needs
    // because its key field is hidden.
    window->Login_Name_InputField->SetText("");
    window->Login_Key_InputField->SetText("");
    if (!name.empty()) {
      ASSERT_TRUE(h().Type("Login_Name_InputField", name));
    }
    if (!key.empty()) {
      ASSERT_TRUE(h().Type("Login_Key_InputField", key));
    }
  }
  // Presses the send button and waits for the reply's event.
  TEventArgs Send(IDs id) {
    // Forgets earlier sounds, so that the Played checks in Expect_Outcome concern this exchange
    // alone. Call Send before Expect_Outcome.
    device->audio->played.clear();
    EXPECT_TRUE(h().Tap("Login_Button"));
    if (id == IDs::Ret_Get_Login) {
      // A restore asks first.
      EXPECT_EQ(TMessage_Window::Instance()->Message_Text->GetText(), Menu(173));
      EXPECT_TRUE(h().Tap("OK_Button"));
      EXPECT_FALSE(h().IsActive("Message_Window"));
    }
    // Checked before the wait, while the request is still out; Expect_Outcome wants the busy
    // picture gone after the reply.
    EXPECT_TRUE(h().IsActive("Busy_Image"));
    // Wait_For also returns on a disconnect event and gives nothing after its time limit, so the
    // id is compared as well.
    auto e = device->Wait_For(id);
    EXPECT_TRUE(e && e->ID == id);
    h().Step();
    return e ? *e : TEventArgs(IDs::None);
  }
  // Checks everything the window shows after a reply: message, colour, sound, toast, and a send
  // button that is off after success and refusal alike. Menu numbers are passed in, with 0 for no
  // toast.
  void Expect_Outcome(bool success, int message, int toast) {
    EXPECT_EQ(Message(), Menu(message));
    const engine::Color c = window->Message_Text->color;
    const engine::Color want = success ? TLogin_Accout_Window::Green : TLogin_Accout_Window::Red;
    // Alpha is left out of the comparison because the flashing message changes it.
    EXPECT_EQ(std::make_tuple(c.r, c.g, c.b), std::make_tuple(want.r, want.g, want.b));
    EXPECT_TRUE(device->Played(success ? "Hints" : "Error"));
    EXPECT_FALSE(device->Played(success ? "Error" : "Hints"));
    EXPECT_FALSE(Button_On());
    EXPECT_FALSE(h().IsActive("Busy_Image"));
    EXPECT_EQ(Toast(), toast ? Menu(toast) : "");
    EXPECT_TRUE(Flashing(window->Message_Text));
  }
  // Binds a fresh login on this device; returns its name.
  std::string Bind(const std::string& key) {
    const std::string name = Fresh_Email("bind");
    window->Update_Page(0);
    Enter(name, key);
    // Status 1 is the answer to a first bind; changing an existing one gives 2, so this helper
    // suits only a device that has not bound yet.
    EXPECT_EQ(Send(IDs::Ret_Set_Login).Get<int>("Status_No"), 1);
    // Takes the success toast away, so that a later check does not read its text as its own.
    TMessage_Toast::Off();
    return name;
  }

  std::unique_ptr<TDevice> device;
  // Belongs to the device's scene, so it is invalid once the device is reset, until Open fetches
  // the new one.
  TLogin_Accout_Window* window = nullptr;
  int closed = 0;
  bool changed_on_close = false;
};

// One row of input and whether the send button must be enabled for it on that page.
struct TValidation_Case {
  int page;
  const char* name;
  const char* key;
  bool enabled;
};

TEST_F(LoginWindow, SendButtonFollowsTheInputRules) {
  // Pages 0 and 1 need a valid address and a key of six digits: 12345 fails and 123456 passes with
  // the same name. Page 2 looks at the name alone. The bad names lack an @, end in a single
  // letter, have no dot in the domain, or leave a bracketed address unclosed.
  const std::vector<TValidation_Case> cases = {
      {0, "ann.lee@example.com", "12345", false},  {0, "ann.lee@example.com", "123456", true},
      {0, "ann.example.com", "123456", false},     {0, "ann@example.c", "123456", false},
      {0, "ann@example.co", "", false},            {0, "", "123456", false},
      {1, "ann@example.com", "123456", true},      {1, "ann@example.com", "1234", false},
      {2, "ann@example.com", "", true},            {2, "ann@example", "", false},
      {2, "ann@[10.0.0.", "", false},
  };
  for (const auto& c : cases) {
    window->Update_Page(c.page);
    Enter(c.name, c.key);
    EXPECT_EQ(Button_On(), c.enabled) << c.page << " " << c.name << " " << c.key;
  }
  // A space never reaches the name, a letter never the key.
  window->Update_Page(1);
  // Five digits leave the key one short, so the button tells whether a character was accepted: the
  // x must leave it off, and the 6 that follows must turn it on.
  Enter("ann@example.com", "12345");
  ASSERT_TRUE(h().Type("Login_Name_InputField", " "));
  ASSERT_TRUE(h().Type("Login_Key_InputField", "x"));
  EXPECT_EQ(window->Login_Name_InputField->GetText(), "ann@example.com");
  EXPECT_EQ(window->Login_Key_InputField->GetText(), "12345");
  EXPECT_FALSE(Button_On());
  ASSERT_TRUE(h().Type("Login_Key_InputField", "6"));
  EXPECT_TRUE(Button_On());
  // Page 2 empties the key and needs none.
  window->Update_Page(2);
  EXPECT_EQ(window->Login_Key_InputField->GetText(), "");
  EXPECT_FALSE(h().IsActive("Group3"));
  EXPECT_FALSE(h().IsActive("Group1"));
}

TEST_F(LoginWindow, PagesShowTheirTexts) {
  struct TPage {
    int page, memo, button, message;
    bool groups;
  };
  const std::string uid = std::to_string(device->Owner_Id());
  // Each row holds a page, the menu numbers of its note, button and message, and whether Group1 is
  // shown.
  for (const TPage& p : {TPage{0, 60, 64, 66, true}, TPage{1, 74, 79, 80, true}, TPage{2, 75, 81, 87, false}}) {
    ASSERT_TRUE(h().Tap(p.page == 0 ? "Set_Account_Button" : p.page == 1 ? "Get_Account_Button" : "Forget_Account_Button"));
    EXPECT_EQ(window->Page(), p.page);
    std::string memo = TText_Datas::With_Line_Breaks(Menu(p.memo));
    // Only the note of page 0 has the player's id filled in.
    if (p.page == 0) memo = TText_Datas::Format(memo, {uid});
    EXPECT_EQ(window->Login_Account_Memo_Text->GetText(), memo);
    EXPECT_NE(memo.find('\n'), std::string::npos) << "the English note breaks its line";
    EXPECT_EQ(window->Login_Button_Text->GetText(), Menu(p.button));
    EXPECT_EQ(Message(), Menu(p.message));
    EXPECT_EQ(h().IsActive("Group1"), p.groups);
    // Passes when the two sides differ, so the page's own button must be off on page 0 and on
    // elsewhere. On page 0 that is false == true, which gives the expected false.
    EXPECT_FALSE(window->Set_Account_Button->Interactable() == (p.page == 0));
    // The note's box follows the text.
    EXPECT_FLOAT_EQ(window->Login_Account_Memo_Content->Rect().size_delta.y,
                    window->Login_Account_Memo_Text->PreferredHeight() + 32);
  }
  EXPECT_EQ(window->Login_ID_Text->GetText(), "？？？") << "the restore page hides the id";
}

TEST_F(LoginWindow, FirstBindStoresTheKeyOnlyInProtectedStorage) {
  const std::string name = Fresh_Email("first");
  Enter(name, "271828");
  EXPECT_EQ(h().TextOf("Login_Key_Value_Text"), "******") << "the key is shown masked";
  EXPECT_EQ(Send(IDs::Ret_Set_Login).Get<int>("Status_No"), 1);
  Expect_Outcome(true, 67, 86);
  EXPECT_EQ(TGameData::Instance().Login_Name(), name);
  // Secrets must hold the key and Prefs must not even have an entry of that name, so a key written
  // to both would fail here.
  EXPECT_EQ(engine::Secrets().Get("Login_Key"), std::optional<std::string>("271828"));
  EXPECT_FALSE(engine::Prefs().HasKey("Login_Key"));
  for (const auto& line : h().Log()) EXPECT_EQ(line.find("271828"), std::string::npos) << line;
  std::stringstream prefs;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(h().Folder())) {
    if (entry.path().string().find("protected") != std::string::npos || !entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    prefs << in.rdbuf();
  }
  EXPECT_EQ(prefs.str().find("271828"), std::string::npos) << "the key is in no file but protected storage";
}

TEST_F(LoginWindow, ChangedBindStartsFromTheStoredPair) {
  const std::string name = Bind("314159");
  window->Update_Page(0);
  // With a stored login, page 0 shows note 85 and button text 65 in place of the 60 and 64 of a
  // device that has none.
  EXPECT_EQ(window->Login_Account_Memo_Text->GetText(),
            TText_Datas::With_Line_Breaks(TText_Datas::Format(Menu(85), {std::to_string(device->Owner_Id())})));
  EXPECT_EQ(window->Login_Button_Text->GetText(), Menu(65));
  EXPECT_EQ(window->Login_Name_InputField->GetText(), name);
  EXPECT_FALSE(Button_On()) << "the stored pair unchanged";
  // The stored key is 314159, so a difference in the last digit alone must count as a change and
  // enable the button.
  window->Login_Key_InputField->SetText("314158");
  EXPECT_TRUE(Button_On()) << "one digit changed";
  // Status 2 marks a changed bind. The message is the same 67 as for a first bind; the toast
  // differs, 84 in place of 86.
  EXPECT_EQ(Send(IDs::Ret_Set_Login).Get<int>("Status_No"), 2);
  Expect_Outcome(true, 67, 84);
  EXPECT_EQ(TGameData::Instance().Login_Key(), "314158");
}

TEST_F(LoginWindow, RefusedBindKeepsTheStoredLogin) {
  const std::string taken = Bind("161803");
  // Another device asks for the same name.
  device.reset();
  // The old device has to be gone before the new one is built. Assigning over it would construct
  // the new one first, and the old one's destructor would then reset the shared game state and the
  // network glue under it.
  device = std::make_unique<TDevice>(Fresh_Device("other"));
  ASSERT_TRUE(device->Login());
  Open();
  Enter(taken, "999999");
  EXPECT_EQ(Send(IDs::Ret_Set_Login).Get<int>("Status_No"), -1);
  Expect_Outcome(false, 68, 0);
  // This device had bound nothing, so its stored login must still be empty: a refused name and key
  // are not written.
  EXPECT_EQ(TGameData::Instance().Login_Name(), "");
  EXPECT_EQ(TGameData::Instance().Login_Key(), "");
}

TEST_F(LoginWindow, RestoreSwitchesTheAccountAndForgetsTheOldOne) {
  const std::string name = Bind("141421");
  const int bound_id = device->Owner_Id();
  device.reset();
  device = std::make_unique<TDevice>(Fresh_Device("restore"));
  ASSERT_TRUE(device->Login());
  const int guest_id = device->Owner_Id();
  // With equal ids the later check that the owner switched would prove nothing.
  ASSERT_NE(guest_id, bound_id);
  // Must succeed before the next line, which dereferences the data of level 7.
  ASSERT_TRUE(TLevel_Datas::Instance().Total_CC(10));
  TLevel_Datas::Instance().Get_Level_Data(7)->Star = 3;  // progress of the guest account
  TTitle_Client::Instance().Challenger_User_ary.emplace();  // and its challengers
  Open();
  ASSERT_TRUE(h().Tap("Get_Account_Button"));
  Enter(name, "141421");
  EXPECT_EQ(Send(IDs::Ret_Get_Login).Get<int>("Status_No"), 1);
  Expect_Outcome(true, 69, 69);
  // The device now plays as the account bound on the first device, and the window shows that id in
  // place of the guest's.
  EXPECT_EQ(device->Owner_Id(), bound_id);
  EXPECT_EQ(window->Login_ID_Text->GetText(), std::to_string(bound_id));
  EXPECT_TRUE(Flashing(window->Login_ID_Text));
  EXPECT_TRUE(window->IsChange_UId());
  EXPECT_EQ(TLevel_Datas::Instance().Get_Level_Data(7), nullptr) << "the guest's progress does not follow";
  EXPECT_FALSE(TTitle_Client::Instance().Challenger_User_ary);
  for (const auto& line : h().Log()) EXPECT_EQ(line.find("141421"), std::string::npos) << line;
  EXPECT_FALSE(engine::Prefs().HasKey("Login_Key"));
  EXPECT_EQ(TGameData::Instance().Login_Name(), name);
  ASSERT_TRUE(h().Tap("Close_Button"));
  EXPECT_EQ(closed, 1);
  // The flag was stored inside the close callback, so the account change is known to the caller at
  // the time it is told of the closing.
  EXPECT_TRUE(changed_on_close);
  EXPECT_FALSE(h().IsActive("TLogin_Accout_Window"));
}

// Before a restore is sent the player is told the device's progress will be replaced;
// saying no (the button, or the back key) sends nothing and keeps the guest's progress.
TEST_F(LoginWindow, RestoreWarnsBeforeReplacingThisDevicesProgress) {
  const std::string name = Bind("173205");
  device.reset();
  device = std::make_unique<TDevice>(Fresh_Device("warned"));
  ASSERT_TRUE(device->Login());
  const int guest_id = device->Owner_Id();
  ASSERT_TRUE(TLevel_Datas::Instance().Total_CC(10));
  TLevel_Datas::Instance().Get_Level_Data(3)->Star = 2;
  Open();
  ASSERT_TRUE(h().Tap("Get_Account_Button"));
  Enter(name, "173205");
  struct TRefusal {
    const char* how;
    bool back_key;
  };
  // Both ways of saying no run on the same window without typing again, so the second round also
  // shows that the first left the input usable.
  for (const TRefusal& r : {TRefusal{"Cancel_Button", false}, TRefusal{"back key", true}}) {
    const size_t before = device->events.size();
    ASSERT_TRUE(h().Tap("Login_Button"));
    ASSERT_TRUE(h().IsActive("Message_Window")) << r.how;
    EXPECT_EQ(TMessage_Window::Instance()->Message_Text->GetText(), Menu(173));
    EXPECT_EQ(h().TextOf("OK_Button_Text"), Menu(174));
    EXPECT_FALSE(h().IsActive("Busy_Image")) << "nothing is sent while the player decides";
    if (r.back_key) h().PressBack();
    else ASSERT_TRUE(h().Tap("Cancel_Button"));
    EXPECT_FALSE(h().IsActive("Message_Window")) << r.how;
    EXPECT_TRUE(h().IsActive("TLogin_Accout_Window")) << r.how << ": only the question goes";
    // Gives a request sent by mistake 30 frames to show itself as an event, before the event count
    // and the pending count are compared.
    h().Step(30);
    EXPECT_EQ(device->events.size(), before) << r.how;
    EXPECT_EQ(TSend_Cmd::Pending_Count(), 0) << r.how;
    EXPECT_EQ(device->Owner_Id(), guest_id) << r.how;
    // Fatal, because the next line dereferences the result.
    ASSERT_NE(TLevel_Datas::Instance().Get_Level_Data(3), nullptr) << r.how;
    EXPECT_EQ(TLevel_Datas::Instance().Get_Level_Data(3)->Star, 2) << r.how;
    EXPECT_TRUE(Button_On()) << r.how << ": the player may still restore";
  }
  // The back key was used up by the question, so the login window beneath never ran its close
  // callback.
  EXPECT_EQ(closed, 0);
}

// The success toast rests where it covers neither field the player just filled, in
// every window shape, and stays on the window.
TEST(LoginToast, CoversNoFieldInAnyWindowShape) {
  struct TShape {
    int width, height;
  };
  for (const TShape& shape : {TShape{720, 1280}, TShape{1080, 2400}, TShape{1536, 2048}, TShape{1280, 720}}) {
    const std::string where = std::to_string(shape.width) + "x" + std::to_string(shape.height);
    // Made inside the loop, so each shape gets its own device, destroyed before the next is built.
    TDevice d(Fresh_Device("toast"), TGameData::English, nullptr, shape.width, shape.height);
    ASSERT_TRUE(d.Login()) << where;
    auto* window = TLogin_Accout_Window::Instance();
    window->Show(nullptr);
    d.h->Step();
    ASSERT_TRUE(d.h->Type("Login_Name_InputField", Fresh_Email("toast"))) << where;
    ASSERT_TRUE(d.h->Type("Login_Key_InputField", "662607")) << where;
    ASSERT_TRUE(d.h->Tap("Login_Button")) << where;
    ASSERT_TRUE(d.Wait_For(TEventArgs::IDs::Ret_Set_Login)) << where;
    TMessage_Toast* toast = TMessage_Toast::Instance();
    // Waits for the Display state, so the position is measured where the toast rests and not on
    // its way there.
    ASSERT_TRUE(d.h->StepUntil([&] { return toast->State() == TMessage_Toast::TGameState::Display; })) << where;
    const engine::Bounds t = toast->Object().Rect().WorldRect();
    const engine::Bounds room = window->Object().Rect().WorldRect();
    EXPECT_GE(t.min.y, room.min.y) << where;
    EXPECT_LE(t.max.y, room.max.y) << where;
    for (engine::InputField* field : {window->Login_Name_InputField, window->Login_Key_InputField}) {
      const engine::Bounds f = field->Object().Rect().WorldRect();
      // Two boxes overlap when each starts before the other ends on both axes. The comparisons are
      // strict, so touching edges do not count: a field ending at y 160 and a toast starting at
      // 160 give 160 > 160, which is false.
      const bool overlap = f.max.x > t.min.x && f.min.x < t.max.x && f.max.y > t.min.y && f.min.y < t.max.y;
      EXPECT_FALSE(overlap) << where << ": the toast covers " << field->Object().Name();
    }
  }
}

TEST_F(LoginWindow, WrongKeyChangesNothingAndRepeatedOnesLockTheName) {
  const std::string name = Bind("112358");
  device.reset();
  device = std::make_unique<TDevice>(Fresh_Device("wrong"));
  ASSERT_TRUE(device->Login());
  const int guest_id = device->Owner_Id();
  Open();
  ASSERT_TRUE(h().Tap("Get_Account_Button"));
  Enter(name, "000000");
  EXPECT_EQ(Send(IDs::Ret_Get_Login).Get<int>("Status_No"), -1);
  Expect_Outcome(false, 70, 0);
  EXPECT_EQ(device->Owner_Id(), guest_id);
  EXPECT_FALSE(window->IsChange_UId());
  int status = -1;
  // The entry above was attempt 1, so this makes at most five more and stops at the first status
  // other than -1. The lock must come by the sixth attempt; the exact limit is not fixed here.
  for (int attempt = 2; attempt <= 6 && status == -1; ++attempt) {
    // Gives 000002, 000003 and so on: always six digits, as the send button stays off for a
    // shorter key.
    Enter(name, "00000" + std::to_string(attempt));
    status = *Send(IDs::Ret_Get_Login).Get<int>("Status_No");
  }
  // Status -2 means locked, with message 71, as against -1 and message 70 for a wrong key.
  EXPECT_EQ(status, -2);
  Expect_Outcome(false, 71, 0);
  // Even the right key is refused while the name is locked.
  Enter(name, "112358");
  EXPECT_EQ(Send(IDs::Ret_Get_Login).Get<int>("Status_No"), -2);
  EXPECT_EQ(device->Owner_Id(), guest_id);
}

TEST_F(LoginWindow, ForgottenKeyIsAnswered) {
  ASSERT_TRUE(h().Tap("Forget_Account_Button"));
  // This address was never bound, and the answer is still status 1 with the success message.
  Enter(Fresh_Email("forgot"), "");
  EXPECT_EQ(Send(IDs::Ret_Forget_Login).Get<int>("Status_No"), 1);
  Expect_Outcome(true, 82, 82);
  EXPECT_EQ(window->Login_ID_Text->GetText(), std::to_string(device->Owner_Id()));
}

TEST_F(LoginWindow, BackKeyClosesOnlyWhenOnTop) {
  h().PressBack();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(h().IsActive("TLogin_Accout_Window"));
  // Opened again because the first half closed the window; closed keeps its count of 1.
  Open();
  // A window in front takes the key.
  engine::GameObject* front = h().FindAny("Options_Window");
  front->SetActive(true);
  front->BringToFront();
  h().Step();
  const int before = closed;
  h().PressBack();
  // An unchanged count shows that the close callback did not run a second time.
  EXPECT_EQ(closed, before);
  EXPECT_TRUE(h().IsActive("TLogin_Accout_Window"));
}

TEST_F(LoginWindow, WindowDestroyedWhileAReplyIsOutIsLeftAlone) {
  Enter(Fresh_Email("gone"), "123456");
  ASSERT_TRUE(h().Tap("Login_Button"));
  // The request is out and its reply has not been handled yet. From here window dangles, so the
  // rest of the test asks only the scene.
  window->Object().Destroy();
  h().Step();
  auto e = device->Wait_For(IDs::Ret_Set_Login);
  ASSERT_TRUE(e && e->ID == IDs::Ret_Set_Login);
  h().Step(3);
  // Searched by name in the scene, because Instance() would build the window again and hide what
  // is being tested.
  EXPECT_EQ(h().FindAny("TLogin_Accout_Window"), nullptr) << "the reply reached nothing and built nothing";
}

TEST_F(LoginWindow, BackgroundDarkensInAQuarterSecond) {
  auto* image = h().Find("TLogin_Accout_Window")->GetComponent<engine::Image>();
  // Open has stepped one frame, so the darkening has begun but must still be below half.
  EXPECT_LT(image->color.a, 0.5f);
  h().StepSeconds(0.25f);
  EXPECT_FLOAT_EQ(image->color.a, 1);
}

}  // namespace
