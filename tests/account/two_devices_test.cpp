// The whole road of an account across two devices against one game server: bound on
// the first, restored on the second, changed there (nickname, picture, language,
// volumes), and seen so on both.

#include <gtest/gtest.h>

#include <fstream>

#include "account/login_accout_window.h"
#include "account/options_window.h"
#include "account_fixture.h"
#include "engine/input_field.h"
#include "engine/slider.h"
#include "engine/text.h"

namespace {

using IDs = TEventArgs::IDs;

TEST(TwoDevices, BindOnOneRestoreOnTheOtherAndChangeEverywhere) {
  // The first device's id outlives its block, because the last part builds that device again from
  // it. The fresh address keeps this run's binding apart from accounts bound earlier.
  const std::string first_id = Fresh_Device("first"), name = Fresh_Email("travel");
  int account = 0;
  {
    TDevice a(first_id);
    ASSERT_TRUE(a.Login());
    // Kept outside the block as the reference that both later parts compare their own account id
    // with.
    account = a.Owner_Id();
    TLogin_Accout_Window::Instance()->Show(nullptr);
    a.h->Step();
    ASSERT_TRUE(a.h->Type("Login_Name_InputField", name));
    ASSERT_TRUE(a.h->Type("Login_Key_InputField", "602214"));
    ASSERT_TRUE(a.h->Tap("Login_Button"));
    auto e = a.Wait_For(IDs::Ret_Set_Login);
    ASSERT_TRUE(e && e->Get<int>("Status_No") == 1);
    ASSERT_TRUE(a.h->Tap("Close_Button"));
  }
  {
    TDevice b(Fresh_Device("second"));
    ASSERT_TRUE(b.Login());
    // The second device has to start on an account of its own, or the equality check after the
    // restore would prove nothing.
    ASSERT_NE(b.Owner_Id(), account);
    bool reload = false;
    TLogin_Accout_Window* login = TLogin_Accout_Window::Instance();
    // The callback stores what the window reports, and reload is looked at only after Close_Button
    // has been tapped.
    login->Show([&] { reload = login->IsChange_UId(); });
    b.h->Step();
    ASSERT_TRUE(b.h->Tap("Get_Account_Button"));
    ASSERT_TRUE(b.h->Type("Login_Name_InputField", name));
    ASSERT_TRUE(b.h->Type("Login_Key_InputField", "602214"));
    ASSERT_TRUE(b.h->Tap("Login_Button"));
    ASSERT_TRUE(b.h->Tap("OK_Button")) << "the restore is confirmed";
    auto e = b.Wait_For(IDs::Ret_Get_Login);
    ASSERT_TRUE(e && e->Get<int>("Status_No") == 1);
    ASSERT_TRUE(b.h->Tap("Close_Button"));
    EXPECT_TRUE(reload) << "the levels window is told to reload";
    EXPECT_EQ(b.Owner_Id(), account);
    EXPECT_EQ(b.h->GetEngine().Secrets().Get("Login_Key"), std::optional<std::string>("602214"));

    // Changes on the second device.
    TOptions_Window* options = TOptions_Window::Instance();
    options->Show([] { TOptions_Window::Off(); });
    b.h->Step();
    EXPECT_EQ(b.h->TextOf("ID_Text"), std::to_string(account));
    // Emptied first, so that nothing of the earlier nickname can be left beside the typed one.
    options->NickName_InputField->SetText("");
    ASSERT_TRUE(b.h->Type("NickName_InputField", "Traveller"));
    // If no event comes, value_or supplies one with IDs::None, so the comparison fails instead of
    // reading an empty optional.
    ASSERT_EQ(b.Wait_For(IDs::Ret_Update_ProFile).value_or(TEventArgs(IDs::None)).ID, IDs::Ret_Update_ProFile);
    auto* codec = b.h->GetEngine().Codec();
    // One opaque colour all over, so a sampled pixel still reads green after the picture has been
    // scaled or encoded again.
    engine::Picture green(200, 200);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) green.SetPixel(x, y, {0, 1, 0, 1});
    const auto png = codec->EncodePng(green);
    const auto file = b.h->Folder() / "me.png";
    // The temporary stream closes at the end of this statement, so the whole picture is on disk
    // before the picker hands out its path.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
    // Must come before the tap, which is what asks the picker for a file.
    engine::Picker().ScriptNext(file);
    ASSERT_TRUE(b.h->Tap("ProFile_Image"));
    ASSERT_EQ(b.Wait_For(IDs::Ret_Update_ProFile).value_or(TEventArgs(IDs::None)).ID, IDs::Ret_Update_ProFile);
    ASSERT_TRUE(b.h->Tap("Sound_Button"));
    ASSERT_TRUE(b.h->Drag("Music_Slider", {-120, 0}));
    ASSERT_TRUE(b.h->Tap("zh_CN_Button"));
    ASSERT_TRUE(b.h->Tap("Cancel_Button"));
    // Read after the window was left through Cancel_Button: language, sound and volume are stored
    // all the same. The volume is only compared with 1.0, as the exact value depends on how the
    // drag maps to the slider.
    EXPECT_EQ(engine::Prefs().GetInt("SystemLanguage"), TGameData::Chinese_Simplified);
    EXPECT_EQ(engine::Prefs().GetInt("Sound_Flag"), 0);
    EXPECT_LT(engine::Prefs().GetFloat("Music_Volume"), 1.0f);
    EXPECT_EQ(TText_Datas::Instance().Get_Menu_Text(120), "设置");
    // Opened a second time to see the title in the new language and the nickname filled in from
    // the account.
    options->Show([] { TOptions_Window::Off(); });
    b.h->Step();
    EXPECT_EQ(b.h->TextOf("Title_Text"), "设置");
    EXPECT_EQ(options->NickName_InputField->GetText(), "Traveller");
  }
  {
    // The first device plays the same account and sees what changed on the second.
    TDevice a(first_id);
    // No name or key is typed here: the device id alone leads back to the bound account.
    ASSERT_TRUE(a.Login());
    EXPECT_EQ(a.Owner_Id(), account);
    auto owner = TUsers::Instance().Owner;
    EXPECT_EQ(owner->NickName, std::optional<std::string>("Traveller"));
    auto& pic = *a.h->FindAny("Test_ProFile0")->GetComponent<TProFile_Image>();
    pic.Show(*owner);
    a.h->Step();
    // The picture may take several steps to arrive, so the engine is run until it shows.
    ASSERT_TRUE(a.Run_Until([&] { return pic.Is_Shown(); }));
    // Is_Shown() alone could also be met by the default picture, whose pixels would say nothing
    // about the upload.
    ASSERT_FALSE(pic.Showing_Default());
    const engine::Color c = pic.Element()->sprite->picture->Pixel(50, 50);
    // The tolerance leaves room for small colour shifts from encoding and scaling.
    EXPECT_NEAR(c.g, 1, 0.05);
    EXPECT_NEAR(c.r, 0, 0.05);
  }
}

}  // namespace
