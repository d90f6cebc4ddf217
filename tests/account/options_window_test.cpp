// The options window as a player uses it, against a real game server: what it shows,
// each control and what it stores, the nickname and the picture sent to the server,
// and the language switching every open window's texts when it closes.

#include <gtest/gtest.h>

#include <vector>

#include <fstream>

#include "common/ini_file.h"

#include "account/login_accout_window.h"
#include "account/options_window.h"
#include "account_fixture.h"
#include "base/music_manager.h"
#include "engine/audio_system.h"
#include "engine/button.h"
#include "engine/image.h"
#include "engine/input_field.h"
#include "engine/slider.h"
#include "engine/text.h"

namespace {

using IDs = TEventArgs::IDs;

// Works the window's controls by name and checks the result in up to three places: the window
// itself, the stored settings, and the owner's data after the server has replied. Sound, music and
// language choices are stored as soon as they are made, but the language is applied to the texts
// only on closing. Name and picture change the screen first and are then confirmed by a reply.
// Tests that alter data behind the window call Open again, which runs Show on it, before they read
// what it displays.
std::string Menu(int n) { return TText_Datas::Instance().Get_Menu_Text(n); }

class OptionsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    device = std::make_unique<TDevice>(Fresh_Device("options"));
    ASSERT_TRUE(device->Login());
    Open();
  }
  void TearDown() override { device.reset(); }
  void Open() {
    window = TOptions_Window::Instance();
    ASSERT_NE(window, nullptr);
    // A close action given to Show has to close the window itself, here with Off. The language
    // flag is copied first, so the tests can read it after the window is gone.
    window->Show([this] {
      ++closed;
      language_changed = window->Change_SystemLanguage();
      TOptions_Window::Off();
    });
    h().Step();
  }
  engine::Harness& h() { return *device->h; }
  // Returns -1 when there is no source, a value that none of the expected volumes can equal, so a
  // missing source fails the check.
  float Music_Source_Volume() {
    auto* source = MusicManager::Player()->Source();
    return source ? source->Volume() : -1;
  }
  // The profile request's events from now on.
  std::optional<TEventArgs> Profile_Reply() { return device->Wait_For(IDs::Ret_Update_ProFile); }

  std::unique_ptr<TDevice> device;
  TOptions_Window* window = nullptr;
  int closed = 0;
  bool language_changed = false;
};

TEST_F(OptionsWindow, ShowsThePlayer) {
  auto owner = TUsers::Instance().Owner;
  EXPECT_EQ(h().TextOf("ID_Text"), std::to_string(owner->Id));
  EXPECT_EQ(window->NickName_InputField->GetText(), *owner->NickName);
  EXPECT_FALSE(window->NickName_InputField->read_only);
  EXPECT_EQ(h().TextOf("Binding_Text"), "Guest");
  EXPECT_EQ(h().TextOf("Cancel_Button_Text"), Menu(4));
  EXPECT_TRUE(window->ProFile_Image->Showing_Default()) << "a new player has no picture";
  EXPECT_TRUE(device->Played("Show"));
  struct TKind {
    std::string_view stored, shown;
  };
  // The last entry is a kind the window does not know; it falls back to "Guest", the same text a
  // new account shows.
  for (const TKind& k : {TKind{TClient::GOOGLEPLAYER, "Google"}, TKind{TClient::FACEBOOKPLAYER, "FaceBook"},
                         TKind{TClient::APPLEPLAYER, "Apple"}, TKind{"Something", "Guest"}}) {
    TClient::Instance().Binding_Account(std::string(k.stored));
    Open();
    EXPECT_EQ(h().TextOf("Binding_Text"), k.shown);
  }
  // No owner: nothing to show and nothing to edit.
  TUsers::Instance().Owner.reset();
  Open();
  EXPECT_EQ(h().TextOf("ID_Text"), "");
  EXPECT_EQ(window->NickName_InputField->GetText(), "");
  EXPECT_TRUE(window->NickName_InputField->read_only);
  // Type succeeds although the field is read-only, so only the text checked next tells whether
  // anything got in.
  ASSERT_TRUE(h().Type("NickName_InputField", "Zed"));
  EXPECT_EQ(window->NickName_InputField->GetText(), "");
}

// The account row names the binding: a store account by its name, an e-mail binding by
// its address (cut in its name part to fit the row, the domain kept), else "Guest".
TEST_F(OptionsWindow, AccountRowReadsAsTheBinding) {
  const std::string long_name = "bartholomew.longname.the.third@example.com";
  struct TCase {
    std::string_view kind;
    std::string login_name;
    std::string shown;  // empty: the address shortened
  };
  const std::vector<TCase> cases = {
      {"", "", "Guest"},
      {"", "ann@example.com", "ann@example.com"},
      {"", long_name, ""},
      {TClient::GOOGLEPLAYER, "ann@example.com", "Google"},
      {TClient::APPLEPLAYER, "", "Apple"},
  };
  for (const TCase& c : cases) {
    TClient::Instance().Binding_Account(std::string(c.kind));
    TGameData::Instance().Set_Login_Name(c.login_name);
    Open();
    const std::string shown = h().TextOf("Binding_Text");
    if (!c.shown.empty()) {
      EXPECT_EQ(shown, c.shown) << c.kind << " " << c.login_name;
      continue;
    }
    EXPECT_LT(shown.size(), c.login_name.size()) << shown;
    EXPECT_NE(shown.find("\u2026@example.com"), std::string::npos) << shown << ": the name part is cut, the domain kept";
    const std::string kept = shown.substr(0, shown.find("\u2026"));
    EXPECT_FALSE(kept.empty()) << shown;
    EXPECT_EQ(c.login_name.rfind(kept, 0), 0u) << shown << ": it starts as the address does";
    EXPECT_LE(window->Binding_Text->PreferredWidth(), window->Binding_Text->Object().Rect().Size().x) << shown;
  }
}

// The flag box stands only for a country: a player without one sees no empty box.
TEST_F(OptionsWindow, FlagBoxOnlyWithACountry) {
  struct TCase {
    std::optional<std::string> country;
    bool shown;
  };
  for (const TCase& c : {TCase{"us", true}, TCase{"", false}, TCase{std::nullopt, false}, TCase{"tw", true}}) {
    TUsers::Instance().Owner->Country = c.country;
    Open();
    EXPECT_EQ(h().IsActive("Flag_Image"), c.shown) << c.country.value_or("(none)");
  }
  TUsers::Instance().Owner.reset();
  Open();
  EXPECT_FALSE(h().IsActive("Flag_Image")) << "no owner, no country";
}

TEST_F(OptionsWindow, SwitchesAndSlidersStoreAtOnce) {
  // Set-up is no change: a stored volume shows without switching anything on.
  THelper::Set_Music_Flag(false);
  THelper::Set_Music_Silder_Volume(0.5f);
  THelper::Set_Sound_Flag(true);
  THelper::Set_Sound_Silder_Volume(0.3f);
  MusicManager::setVolume(0.7f, 0);
  Open();
  EXPECT_FLOAT_EQ(window->Music_Slider->Value(), 0.5f);
  EXPECT_FLOAT_EQ(window->Sound_Slider->Value(), 0.3f);
  EXPECT_FALSE(THelper::Music_Flag());
  EXPECT_TRUE(h().IsActive("Music_Disabled_Image"));
  EXPECT_FALSE(h().IsActive("Sound_Disabled_Image"));

  // The music button switches on and off; the slider's position is kept.
  ASSERT_TRUE(h().Tap("Music_Button"));
  EXPECT_TRUE(THelper::Music_Flag());
  EXPECT_FALSE(h().IsActive("Music_Disabled_Image"));
  h().Step();
  EXPECT_FLOAT_EQ(Music_Source_Volume(), 0.5f * 0.25f);
  ASSERT_TRUE(h().Tap("Music_Button"));
  EXPECT_FALSE(THelper::Music_Flag());
  EXPECT_TRUE(h().IsActive("Music_Disabled_Image"));
  h().Step();
  EXPECT_FLOAT_EQ(Music_Source_Volume(), 0);
  EXPECT_FLOAT_EQ(engine::Prefs().GetFloat("Music_Volume"), 0.5f);

  // Moving the slider while music is off switches it on at the new volume.
  ASSERT_TRUE(h().Drag("Music_Slider", {-100, 0}));
  const float moved = window->Music_Slider->Value();
  EXPECT_LT(moved, 0.5f);
  EXPECT_TRUE(THelper::Music_Flag());
  EXPECT_FALSE(h().IsActive("Music_Disabled_Image"));
  EXPECT_FLOAT_EQ(engine::Prefs().GetFloat("Music_Volume"), moved);
  h().Step();
  EXPECT_FLOAT_EQ(Music_Source_Volume(), moved * 0.25f);

  // The same for sound.
  ASSERT_TRUE(h().Tap("Sound_Button"));
  EXPECT_FALSE(THelper::Sound_Flag());
  EXPECT_EQ(engine::Prefs().GetInt("Sound_Flag"), 0);
  EXPECT_TRUE(h().IsActive("Sound_Disabled_Image"));
  ASSERT_TRUE(h().Tap("Sound_Slider"));
  EXPECT_TRUE(THelper::Sound_Flag());
  EXPECT_FALSE(h().IsActive("Sound_Disabled_Image"));
  EXPECT_NEAR(engine::Prefs().GetFloat("Sound_Volume"), 0.5f, 0.01f);
  EXPECT_NEAR(THelper::Sound_Volume(), 0.5f, 0.01f);

  // Reduce motion: off at first; each tap flips it, stored at once, and says which.
  EXPECT_FALSE(THelper::Reduce_Motion());
  EXPECT_EQ(h().TextOf("Motion_Button_Text"), Menu(152));
  for (const bool on : {true, false}) {
    ASSERT_TRUE(h().Tap("Motion_Button"));
    EXPECT_EQ(THelper::Reduce_Motion(), on);
    EXPECT_EQ(engine::Prefs().GetInt("Reduce_Motion"), on ? 1 : 0);
    EXPECT_EQ(h().TextOf("Motion_Button_Text"), Menu(on ? 151 : 152));
  }

  // Text size: 100 % at first, then each tap the next of 125, 150 and back to 100.
  EXPECT_EQ(THelper::Text_Size(), 100);
  for (const int percent : {125, 150, 100}) {
    ASSERT_TRUE(h().Tap("Text_Size_Button"));
    EXPECT_EQ(engine::Prefs().GetInt("Text_Size"), percent);
    EXPECT_FLOAT_EQ(h().GetEngine().TextScale(), percent / 100.0f);
    EXPECT_EQ(h().TextOf("Text_Size_Button_Text"), TText_Datas::Format(Menu(154), {std::to_string(percent)}));
  }
}

// The full-screen switch is offered only where the window can switch; it switches the
// window, and shows a switch made elsewhere (F11).
TEST_F(OptionsWindow, FullScreenSwitchWhereTheWindowCanSwitch) {
  EXPECT_FALSE(h().IsActive("Fullscreen_Toggle")) << "no window to switch";
  bool full = false;
  std::vector<bool> asked;
  h().GetEngine().Device().SetFullscreenControl([&] { return full; }, [&](bool on) {
    asked.push_back(on);
    full = on;
  });
  TOptions_Window::Off();
  Open();
  ASSERT_TRUE(h().IsActive("Fullscreen_Toggle"));
  EXPECT_EQ(h().TextOf("Fullscreen_Label_Text"), Menu(128));
  EXPECT_FALSE(h().IsActive("Fullscreen_Check"));
  ASSERT_TRUE(h().Tap("Fullscreen_Toggle"));
  EXPECT_EQ(asked, std::vector<bool>{true});
  EXPECT_TRUE(h().IsActive("Fullscreen_Check"));
  full = false;  // F11
  h().Step();
  EXPECT_FALSE(h().IsActive("Fullscreen_Check"));
  EXPECT_EQ(asked, std::vector<bool>{true}) << "showing the change asks for nothing";
  h().GetEngine().Device().SetFullscreenControl(nullptr, nullptr);
}

TEST_F(OptionsWindow, NicknameIsSentWhenEditingEnds) {
  // Emptied first, so that "Quill" becomes the whole name and is not added to the old one.
  window->NickName_InputField->SetText("");
  ASSERT_TRUE(h().Type("NickName_InputField", "Quill"));
  EXPECT_EQ(*TUsers::Instance().Owner->NickName, "Quill") << "shown at once";
  auto reply = Profile_Reply();
  ASSERT_TRUE(reply && reply->ID == IDs::Ret_Update_ProFile);
  EXPECT_EQ(*TUsers::Instance().Owner->NickName, "Quill") << "as the server stored it";
  // An empty name sends nothing.
  window->NickName_InputField->SetText("");
  // Events are counted before the edit and again 30 frames later; a request that was answered in
  // that time would raise the count.
  const size_t before = device->events.size();
  ASSERT_TRUE(h().Type("NickName_InputField", ""));
  h().Step(30);
  EXPECT_EQ(device->events.size(), before);
  // A new login sees the stored name.
  ASSERT_TRUE(device->Login());
  // Logging in again loads the owner anew, so this is the server's copy and not the name set on
  // screen.
  EXPECT_EQ(*TUsers::Instance().Owner->NickName, "Quill");
}

// A nickname the server would refuse is refused here, with the reason in a toast; the
// field goes back to the kept name and nothing is sent.
TEST_F(OptionsWindow, RefusedNicknameSaysWhy) {
  const std::string kept = *TUsers::Instance().Owner->NickName;
  const std::string too_long = TText_Datas::Format(Menu(171), {"24"});
  struct TCase {
    std::string typed;
    std::string says;  // empty: accepted and sent
  };
  const std::vector<TCase> cases = {
      {"   ", Menu(170)},
      {"\u3000\t ", Menu(170)},
      {"abcdefghijklmnopqrstuvwxyz", too_long},  // typing past the limit
      {" Quill ", ""},
  };
  for (const TCase& c : cases) {
    TMessage_Toast::Off();
    TMessage_Toast::Reset();
    h().Step();
    window->NickName_InputField->SetText("");
    const size_t before = device->events.size();
    ASSERT_TRUE(h().Type("NickName_InputField", c.typed));
    auto replied = [&] {
      return device->Run_Until([&] {
        for (size_t i = before; i < device->events.size(); ++i)
          if (device->events[i].ID == IDs::Ret_Update_ProFile) return true;
        return false;
      });
    };
    if (c.says.empty()) {
      EXPECT_FALSE(h().IsActive("Message_Toast")) << c.typed;
      ASSERT_TRUE(replied()) << c.typed;
      EXPECT_EQ(*TUsers::Instance().Owner->NickName, "Quill") << "as the server stored it";
      continue;
    }
    ASSERT_TRUE(h().IsActive("Message_Toast")) << c.typed;
    EXPECT_EQ(TMessage_Toast::Instance()->Message_Text->GetText(), c.says) << c.typed;
    EXPECT_EQ(TMessage_Toast::Queued(), 0u) << c.typed << ": said once, however many keys were refused";
    if (c.says == too_long) {
      EXPECT_EQ(window->NickName_InputField->GetText(), c.typed.substr(0, 24)) << "the limit holds";
      ASSERT_TRUE(replied()) << "what fitted is sent";
      continue;
    }
    EXPECT_EQ(window->NickName_InputField->GetText(), kept) << c.typed;
    EXPECT_EQ(*TUsers::Instance().Owner->NickName, kept) << c.typed;
    h().Step(30);
    EXPECT_EQ(device->events.size(), before) << c.typed << ": nothing sent";
    EXPECT_EQ(TSend_Cmd::Pending_Count(), 0) << c.typed;
  }
}

// With no file chooser on the computer, choosing a picture says how: drop a file on the
// window; the dropped file then is the choice.
TEST_F(OptionsWindow, NoFileChooserSaysToDropAPicture) {
  engine::Picker().choosers = {{"quellor-no-such-chooser"}};
  ASSERT_TRUE(h().Tap("ProFile_Image"));
  ASSERT_TRUE(h().IsActive("Message_Toast"));
  EXPECT_EQ(TMessage_Toast::Instance()->Message_Text->GetText(), Menu(172));
  EXPECT_TRUE(engine::Picker().WaitingForDrop());
  auto* codec = h().GetEngine().Codec();
  engine::Picture blue(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) blue.SetPixel(x, y, {0, 0, 1, 1});
  const auto png = codec->EncodePng(blue);
  const auto file = h().Folder() / "dropped.png";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
  engine::Picker().FileDropped(file);
  h().Step(2);  // answered, then shown
  EXPECT_FALSE(engine::Picker().WaitingForDrop());
  const auto& shown = window->ProFile_Image->Element()->sprite;
  ASSERT_TRUE(shown && shown->picture);
  EXPECT_EQ(shown->picture->Width(), 128);
  EXPECT_NEAR(shown->picture->Pixel(64, 64).b, 1, 0.01);
  EXPECT_NEAR(shown->picture->Pixel(64, 64).r, 0, 0.01);
  auto reply = Profile_Reply();
  ASSERT_TRUE(reply && reply->ID == IDs::Ret_Update_ProFile);
  // A scripted (or chooser's) answer is no reason to speak of dropping.
  TMessage_Toast::Off();
  TMessage_Toast::Reset();
  engine::Picker().ScriptNext(std::nullopt);
  ASSERT_TRUE(h().Tap("ProFile_Image"));
  EXPECT_FALSE(h().IsActive("Message_Toast"));
}

TEST_F(OptionsWindow, PickedPictureIsCroppedShownAndSent) {
  auto* codec = h().GetEngine().Codec();
  engine::Picture source(300, 150);
  // The centre square of a 300 x 150 picture covers columns 75 to 224. Blue fills 74 to 225, one
  // column more on each side, so blending at the edge of the crop picks up no red.
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 300; ++x) source.SetPixel(x, y, x < 74 || x >= 226 ? engine::Color{1, 0, 0, 1} : engine::Color{0, 0.5f, 1, 1});
  const auto png = codec->EncodePng(source);
  const auto file = h().Folder() / "pick.png";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
  // Sets the picker's next answer, so it has to come before the tap that opens the picker.
  engine::Picker().ScriptNext(file);
  ASSERT_TRUE(h().Tap("ProFile_Image"));
  h().Step();
  const auto& shown = window->ProFile_Image->Element()->sprite;
  ASSERT_TRUE(shown && shown->picture);
  EXPECT_EQ(shown->picture->Width(), 128);
  // Samples both edges and the middle. Had the full width been squeezed into 128, x = 2 would come
  // from about column 5 and x = 125 from about column 293, both red.
  for (int x : {2, 64, 125}) {
    const engine::Color c = shown->picture->Pixel(x, 64);
    EXPECT_NEAR(c.r, 0, 0.01) << "the centre band only, at " << x;
    EXPECT_NEAR(c.b, 1, 0.01) << x;
  }
  auto reply = Profile_Reply();
  ASSERT_TRUE(reply && reply->ID == IDs::Ret_Update_ProFile);
  // A missing address becomes an empty string, which fails the search below instead of being read
  // through an empty optional.
  const std::string url = TUsers::Instance().Owner->Image_Url.value_or("");
  ASSERT_NE(url.find("/profile/"), std::string::npos) << url;
  // Every picture view now downloads it from the server.
  auto& elsewhere = *h().FindAny("Test_ProFile0")->GetComponent<TProFile_Image>();
  elsewhere.Show(*TUsers::Instance().Owner);
  h().Step();
  // The download takes an unknown number of frames, so the device runs until the view reports its
  // picture.
  ASSERT_TRUE(device->Run_Until([&] { return elsewhere.Is_Shown(); }));
  ASSERT_FALSE(elsewhere.Showing_Default());
  const auto* got = elsewhere.Element()->sprite->picture.get();
  // The copy from the server is 100 wide, not the 128 shown before sending, so it cannot be the
  // local picture. Its colours get a wider tolerance, 0.1 instead of 0.01.
  EXPECT_EQ(got->Width(), 100);
  const engine::Color centre = got->Pixel(50, 50);
  EXPECT_NEAR(centre.b, 1, 0.1);
  EXPECT_NEAR(centre.r, 0, 0.1);
}

// A PNG whose header claims width x height (refused from the header alone).
std::string Png_Header(uint32_t width, uint32_t height) {
  std::string b = "\x89PNG\r\n\x1a\n";
  // The length 8 is needed because the text begins with zero bytes; without it the string would
  // end at the first one and be empty. The 0x0d says that 13 bytes of header data follow: 4 for
  // the width, 4 for the height and the 5 added after the loop.
  b += std::string("\0\0\0\x0dIHDR", 8);
  // PNG stores sizes with the highest byte first: 5000 is 0x1388 and becomes 00 00 13 88.
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xFF);
  b += std::string("\x08\x06\0\0\0", 5);
  b += std::string(4, '\0');  // the checksum is not looked at before the size
  return b;
}

TEST_F(OptionsWindow, UnusablePictureSaysSoAndSendsNothing) {
  const size_t before = device->events.size();
  // One file is no picture at all; the other starts like a real PNG but claims 5000 x 5000 and
  // carries no pixels. Both must end in the same message.
  for (const std::string& content : {std::string("these are not pixels"), Png_Header(5000, 5000)}) {
    const auto file = h().Folder() / "unusable.png";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    engine::Picker().ScriptNext(file);
    ASSERT_TRUE(h().Tap("ProFile_Image"));
    h().Step(2);
    engine::GameObject* toast = h().Find("Message_Toast");
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->FindChild("Message_Text")->GetComponent<engine::Text>()->GetText(), Menu(126));
    EXPECT_TRUE(window->ProFile_Image->Showing_Default());
    // Without this the second round could find the first round's toast and pass on it.
    TMessage_Toast::Off();
  }
  // A cancelled pick: no word, nothing sent.
  engine::Picker().ScriptNext(std::nullopt);
  ASSERT_TRUE(h().Tap("ProFile_Image"));
  h().Step(30);
  EXPECT_FALSE(h().IsActive("Message_Toast"));
  // The count was taken before the first pick, so this covers the two unusable files as well as
  // the cancelled one.
  EXPECT_EQ(device->events.size(), before);
  // The event count shows only what has come back; this also rules out a request that is still
  // waiting.
  EXPECT_EQ(TSend_Cmd::Pending_Count(), 0);
}

TEST_F(OptionsWindow, LanguageButtonsStoreAndMarkTheChoice) {
  struct TChoice {
    const char* button;
    int code;
  };
  for (const TChoice& c : {TChoice{"zh_TW_Button", 41}, TChoice{"zh_CN_Button", 40}, TChoice{"en_US_Button", 10}}) {
    // Clears the earlier sounds, so "Press" has to come from this tap.
    device->audio->played.clear();
    ASSERT_TRUE(h().Tap(c.button));
    EXPECT_EQ(engine::Prefs().GetInt("SystemLanguage"), c.code);
    EXPECT_TRUE(device->Played("Press"));
    for (const char* other : {"zh_TW_Button", "zh_CN_Button", "en_US_Button"}) {
      const engine::Color label = h().ColorOf(std::string(other) + "_Text");
      // A label with full red marks the chosen language. Comparing all three labels also proves
      // that the previous choice lost its mark.
      EXPECT_EQ(label.r == 1.0f, std::string(other) == c.button) << c.button << " " << other;
    }
  }
  // Back to where it started: no change to apply.
  EXPECT_FALSE(window->Change_SystemLanguage());
  // Goes away from the starting language and back before closing, so the close action must report
  // no change even though buttons were pressed.
  ASSERT_TRUE(h().Tap("zh_CN_Button"));
  ASSERT_TRUE(h().Tap("en_US_Button"));
  h().PressBack();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(language_changed);
  EXPECT_FALSE(h().IsActive("Options_Window"));
  // Opened without a close action, it closes itself.
  window->Show(nullptr);
  h().Step();
  ASSERT_TRUE(h().Tap("Cancel_Button"));
  EXPECT_FALSE(h().IsActive("Options_Window"));
}

TEST_F(OptionsWindow, ClosingAfterAChangeOfLanguageSwitchesEveryOpenWindow) {
  TLogin_Accout_Window* login = TLogin_Accout_Window::Instance();
  login->Show(nullptr);
  // Page 1 and a typed name give the login window a state of its own, which the switch of language
  // must keep.
  login->Update_Page(1);
  login->Login_Name_InputField->SetText("typed@example.com");
  Open();  // in front of the login window
  struct TStep {
    const char* button;
    const char* folder;
  };
  // The test starts in English, so each step is a real change from the one before, and the last
  // one leads back to the start.
  for (const TStep& s : {TStep{"zh_TW_Button", "zh_TW"}, TStep{"zh_CN_Button", "zh_CN"}, TStep{"en_US_Button", "en_US"}}) {
    const std::string before = h().TextOf("Set_Account_Button_Text");
    ASSERT_TRUE(h().Tap(s.button));
    EXPECT_EQ(h().TextOf("Set_Account_Button_Text"), before) << "nothing changes before closing";
    ASSERT_TRUE(h().Tap("Cancel_Button"));
    EXPECT_TRUE(language_changed);
    EXPECT_EQ(TGameData::Instance().LanguageFolder(), s.folder);
    // The expected texts are read straight from the language's file. Taken from TText_Datas, they
    // would also match if the table had never been switched.
    IniFile texts;
    texts.LoadFromText(*engine::ResourceStore::ReadFile(engine::AppPaths::SourceAssets() / "resources" / "text" /
                                                        s.folder / "Text.ini"),
                       false);
    // The "?" stands in for a missing entry, so a text that is not in the file fails the
    // comparison.
    EXPECT_EQ(h().TextOf("Set_Account_Button_Text"), texts.GetValue_AsString("Menu", "76", "?")) << s.folder;
    EXPECT_EQ(h().TextOf("Login_ID_Label_Text"), texts.GetValue_AsString("Menu", "61", "?")) << s.folder;
    // Text 80 is page 1's message, so the window was given new texts without leaving its page.
    EXPECT_EQ(login->Message_Text->GetText(), texts.GetValue_AsString("Menu", "80", "?")) << s.folder;
    EXPECT_EQ(login->Login_Name_InputField->GetText(), "typed@example.com") << "typing survives";
    // Opens the window again to check its own texts in the new language, and leaves it ready for
    // the next step's taps.
    Open();
    EXPECT_EQ(h().TextOf("Title_Text"), texts.GetValue_AsString("Menu", "120", "?")) << s.folder;
    EXPECT_EQ(h().TextOf("Cancel_Button_Text"), texts.GetValue_AsString("Menu", "4", "?")) << s.folder;
  }
}

}  // namespace
