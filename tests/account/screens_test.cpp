// Both windows drawn with the SDL backend (offscreen) in the three languages, as a
// player sees them; the pictures are written to $QUELLOR_SCREENSHOT_DIR when it is
// set (account/README.md links them), and each must show a window, not a blank.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>

#include "account/login_accout_window.h"
#include "account/options_window.h"
#include "base/message_window.h"
#include "account_fixture.h"
#include "base/helper_settings.h"
#include "engine/image.h"
#include "engine/input_field.h"
#include "engine/picture_picker.h"
#include "engine/sdl/sdl_image_codec.h"
#include "engine/sdl/sdl_renderer.h"
#include "engine/sdl/sdl_window.h"
#include "engine/sdl/ttf_text_measurer.h"
#include "engine/text.h"
#include "tests/offscreen_window.h"
#include "tests/script_names.h"

namespace {

// Pairs the language code handed to the device with a folder name, which goes only into the
// picture's file name and the failure text.
struct TLanguage {
  int code;
  const char* folder;
};

TEST(Screens, BothWindowsInEveryLanguage) {
  TOffscreen_Window offscreen;
  ASSERT_TRUE(offscreen.window) << offscreen.error;
  auto& window = offscreen.window;
  auto& renderer = offscreen.renderer;
  std::string error;
  engine::sdl::SdlImageCodec codec;
  const char* dir = std::getenv("QUELLOR_SCREENSHOT_DIR");
  for (const TLanguage& l : {TLanguage{10, "en_US"}, TLanguage{41, "zh_TW"}, TLanguage{40, "zh_CN"}}) {
    TDevice d(Fresh_Device("shots"), l.code, renderer, window->PixelWidth(), window->PixelHeight());
    ASSERT_TRUE(d.Login());
    TUsers::Instance().Owner->Country = "us";
    for (const char* screen : {"login_bind", "login_restore", "login_forgot", "login_bound", "options",
                               "login_bound_toast", "login_restore_confirm", "options_bound",
                               "options_nickname_refused", "options_picture_drop", "options_125"}) {
      const std::string s = screen;
      THelper::Set_Text_Size(s == "options_125" ? 125 : 100);
      float settle = 0.3f;
      TMessage_Toast::Off();
      TMessage_Toast::Reset();
      TMessage_Window::Off();
      if (s == "login_bound_toast" || s == "login_restore_confirm") {
        TOptions_Window::Off();
        auto* w = TLogin_Accout_Window::Instance();
        w->Show(nullptr);
        d.h->Step();
        if (s == "login_restore_confirm") {
          w->Update_Page(1);
          d.h->Type("Login_Name_InputField", "ann.lee@example.com");
          d.h->Type("Login_Key_InputField", "141421");
          d.h->Tap("Login_Button");
          ASSERT_TRUE(d.h->IsActive("Message_Window"));
        } else {
          // The toast of a changed binding, at rest beside the fields.
          w->Login_Key_InputField->SetText("577216");
          d.h->Tap("Login_Button");
          ASSERT_TRUE(d.Wait_For(TEventArgs::IDs::Ret_Set_Login));
          settle = 1.5f;
        }
      } else if (s.rfind("options", 0) == 0) {
        TLogin_Accout_Window::Off();
        if (s == "options_bound") TUsers::Instance().Owner->Country.reset();
        else TUsers::Instance().Owner->Country = "us";
        TOptions_Window::Instance()->Show(nullptr);
        d.h->Step();
        if (s == "options_nickname_refused") {
          TOptions_Window::Instance()->NickName_InputField->SetText("");
          d.h->Type("NickName_InputField", "    ");
          settle = 1.5f;
        }
        if (s == "options_picture_drop") {
          engine::Picker().choosers = {{"quellor-no-such-chooser"}};
          d.h->Tap("ProFile_Image");
          settle = 1.5f;
        }
      } else {
        auto* w = TLogin_Accout_Window::Instance();
        w->Show(nullptr);
        if (s == "login_restore") w->Update_Page(1);
        if (s == "login_forgot") w->Update_Page(2);
        if (s == "login_bound") {
          d.h->Step();
          d.h->Type("Login_Name_InputField", Fresh_Email("shots"));
          d.h->Type("Login_Key_InputField", "577215");
          d.h->Tap("Login_Button");
          ASSERT_TRUE(d.Wait_For(TEventArgs::IDs::Ret_Set_Login));
          TMessage_Toast::Off();
        }
      }
      d.h->StepSeconds(settle);
      const auto file = (dir ? std::filesystem::path(dir) : d.h->Folder()) /
                        (std::string(screen) + "_" + l.folder + ".png");
      ASSERT_TRUE(window->SaveScreenshot(file, codec, error)) << error;
      auto bytes = engine::ResourceStore::ReadFile(file);
      std::string why;
      auto shot = codec.Decode({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()}, why);
      ASSERT_TRUE(shot);
      std::set<uint32_t> colours;
      for (int y = 0; y < shot->Height(); y += 7)
        for (int x = 0; x < shot->Width(); x += 7) {
          const engine::Color c = shot->Pixel(x, y);
          colours.insert(uint32_t(c.r * 255) << 16 | uint32_t(c.g * 255) << 8 | uint32_t(c.b * 255));
        }
      EXPECT_GT(colours.size(), 20u) << screen << " " << l.folder << ": a window with text, not a blank";
    }
  }
}

// The text fields while editing: the caret after typing, a selection, an input method's
// composition and a nickname longer than its field. Each picture must show the caret or
// the selection where the field says it is, drawn over (not clipped from) the field.
TEST(Screens, TextFieldsWhileEditing) {
  TOffscreen_Window offscreen;
  ASSERT_TRUE(offscreen.window) << offscreen.error;
  auto& window = offscreen.window;
  auto& renderer = offscreen.renderer;
  std::string error;
  engine::sdl::SdlImageCodec codec;
  const char* dir = std::getenv("QUELLOR_SCREENSHOT_DIR");
  TDevice d(Fresh_Device("fields"), 10, renderer, window->PixelWidth(), window->PixelHeight());
  ASSERT_TRUE(d.Login());
  engine::InputState& in = d.h->GetEngine().Input();

  // The colour drawn at the centre of an element, read back from the saved picture.
  auto shoot = [&](const std::string& name, const char* element) {
    d.h->Step();
    const auto file = (dir ? std::filesystem::path(dir) : d.h->Folder()) / (name + "_en_US.png");
    EXPECT_TRUE(window->SaveScreenshot(file, codec, error)) << error;
    auto bytes = engine::ResourceStore::ReadFile(file);
    std::string why;
    auto shot = codec.Decode({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()}, why);
    engine::GameObject* o = d.h->Find(element);
    if (!shot || !o) {
      ADD_FAILURE() << name << ": no picture or no " << element;
      return;
    }
    engine::Bounds r = o->Rect().WorldRect();
    engine::Vec2 a = d.h->GetEngine().CanvasToScreen({r.min.x, r.max.y});
    engine::Vec2 b = d.h->GetEngine().CanvasToScreen({r.max.x, r.min.y});
    // A see-through bar is seen over the field's white.
    engine::Color c = o->GetComponent<engine::Image>()->color;
    engine::Color want{c.r * c.a + (1 - c.a), c.g * c.a + (1 - c.a), c.b * c.a + (1 - c.a), 1};
    bool seen = false;
    for (int y = static_cast<int>(a.y); y <= static_cast<int>(b.y) && !seen; ++y)
      for (int x = static_cast<int>(a.x); x <= static_cast<int>(b.x) && !seen; ++x) {
        engine::Color p = shot->Pixel(x, y);
        seen = std::abs(p.r - want.r) < 0.06f && std::abs(p.g - want.g) < 0.06f && std::abs(p.b - want.b) < 0.06f;
      }
    EXPECT_TRUE(seen) << name << ": " << element << " is not drawn where the field puts it";
  };

  auto* login = TLogin_Accout_Window::Instance();
  login->Show(nullptr);
  d.h->StepSeconds(0.3f);
  ASSERT_TRUE(d.h->Type("Login_Name_InputField", "ann.lee@example.com", false));
  shoot("text_field_caret", "Input_Caret");
  d.h->PressKey(engine::Key::Left, true);
  for (int i = 0; i < 10; ++i) d.h->PressKey(engine::Key::Left, true);
  shoot("text_field_selection", "Input_Selection");
  TLogin_Accout_Window::Off();
  d.h->StepSeconds(0.5f);

  TOptions_Window::Instance()->Show(nullptr);
  d.h->StepSeconds(0.3f);
  auto& nick = *d.h->Find("NickName_InputField")->GetComponent<engine::InputField>();
  nick.SetText("Ann");
  ASSERT_TRUE(d.h->Type("NickName_InputField", "", false));
  in.QueueComposition("\u306b\u307b\u3093", 3);
  shoot("text_field_composition", "Input_Composition");
  in.QueueComposition("", 0);
  d.h->Step();
  nick.SetText("");
  ASSERT_TRUE(d.h->Type("NickName_InputField", "Bartholomew Longname 24", false));
  EXPECT_GT(nick.Scroll(), 0) << "a nickname longer than its field scrolls";
  shoot("text_field_long", "Input_Caret");

  // A name that turns right to left: the caret after the Hebrew word's first letter
  // stands at that letter's left edge, and a selection across the turn is two pieces.
  nick.SetText("");
  ASSERT_TRUE(d.h->Type("NickName_InputField", "Dana \u05e9\u05dc\u05d5\u05dd", false));
  nick.Select(6, 6);
  shoot("text_field_rtl_caret", "Input_Caret");
  nick.Select(3, 7);
  shoot("text_field_rtl_selection", "Input_Selection");
}

// The options window showing the owner's nickname in every script: each character from
// a face that has it, right-to-left names in their order. The nickname field scrolls a
// long name rather than cutting it, so only the names that fit are checked for order.
// The drawn fields are put together in one picture (names_options_window.png).
TEST(Screens, TheNicknameInEveryScript) {
  TOffscreen_Window offscreen;
  ASSERT_TRUE(offscreen.window) << offscreen.error;
  auto& window = offscreen.window;
  auto& renderer = offscreen.renderer;
  TDevice d(Fresh_Device("names"), 10, renderer, window->PixelWidth(), window->PixelHeight());
  ASSERT_TRUE(d.Login());
  TContact_Sheet sheet;
  const std::vector<std::string> names = All_Test_Names();
  for (size_t i = 0; i < names.size(); ++i) {
    TUsers::Instance().Owner->NickName = names[i];
    TOptions_Window::Off();
    TOptions_Window::Instance()->Show(nullptr);
    d.h->StepSeconds(0.3f);
    engine::GameObject* field = d.h->Find("NickName_InputField");
    ASSERT_NE(field, nullptr);
    const auto* label = d.h->Find("NickName_Value_Text")->GetComponent<engine::Text>();
    ASSERT_EQ(label->GetText(), names[i]);
    const auto* runs = renderer->Painter().DrawnRuns(*label);
    ASSERT_NE(runs, nullptr) << names[i];
    for (const std::string& fault : Missing_Glyphs(*runs)) ADD_FAILURE() << names[i] << ": " << fault;
    if (i < Script_Names().size()) {
      EXPECT_EQ(Order_Fault(*runs, Script_Names()[i]), "") << names[i];
    }
    auto shot = window->ReadPixels();
    ASSERT_TRUE(shot);
    engine::Bounds part = field->Rect().WorldRect();
    part.min.x -= 100;  // with its label
    part.max.y += 50;
    sheet.Add(*shot, d.h->GetEngine(), part);
  }
  ASSERT_EQ(sheet.Parts(), names.size());
  engine::sdl::SdlImageCodec codec;
  auto png = codec.EncodePng(sheet.Sheet());
  ASSERT_TRUE(png);
  const char* dir = std::getenv("QUELLOR_SCREENSHOT_DIR");
  const auto file = (dir ? std::filesystem::path(dir) : d.h->Folder()) / "names_options_window.png";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
}

}  // namespace

// The success toast beside the login fields in other window shapes (a wide window and a
// tall phone): written as login_bound_toast_<width>x<height>.png, each the toast at rest
// with the fields clear of it in the picture itself (the field's white is seen at its
// centre, not the toast's slate).
TEST(Screens, ToastBesideTheFieldsInOtherShapes) {
  struct TShape {
    int width, height;
  };
  engine::sdl::SdlImageCodec codec;
  const char* dir = std::getenv("QUELLOR_SCREENSHOT_DIR");
  for (const TShape& shape : {TShape{960, 540}, TShape{540, 1200}}) {
    TOffscreen_Window offscreen(shape.width, shape.height);
    ASSERT_TRUE(offscreen.window) << offscreen.error;
    auto& window = offscreen.window;
    TDevice d(Fresh_Device("shapes"), 10, offscreen.renderer, window->PixelWidth(), window->PixelHeight());
    ASSERT_TRUE(d.Login());
    auto* login = TLogin_Accout_Window::Instance();
    login->Show(nullptr);
    d.h->Step();
    ASSERT_TRUE(d.h->Type("Login_Name_InputField", Fresh_Email("shapes")));
    ASSERT_TRUE(d.h->Type("Login_Key_InputField", "577215"));
    ASSERT_TRUE(d.h->Tap("Login_Button"));
    ASSERT_TRUE(d.Wait_For(TEventArgs::IDs::Ret_Set_Login));
    ASSERT_TRUE(d.h->StepUntil([] { return TMessage_Toast::Instance()->State() == TMessage_Toast::TGameState::Display; }));
    d.h->Step();
    const std::string where = std::to_string(shape.width) + "x" + std::to_string(shape.height);
    const auto file = (dir ? std::filesystem::path(dir) : d.h->Folder()) / ("login_bound_toast_" + where + ".png");
    std::string error;
    ASSERT_TRUE(window->SaveScreenshot(file, codec, error)) << error;
    auto shot = window->ReadPixels();
    ASSERT_TRUE(shot);
    for (engine::InputField* field : {login->Login_Name_InputField, login->Login_Key_InputField}) {
      const engine::Bounds r = field->Object().Rect().WorldRect();
      // Just inside the field's right end, where no typed text reaches.
      const engine::Vec2 p = d.h->GetEngine().CanvasToScreen({r.max.x - 12, (r.min.y + r.max.y) / 2});
      const engine::Color c = shot->Pixel(static_cast<int>(p.x), static_cast<int>(p.y));
      EXPECT_GT(c.r + c.g + c.b, 2.7f) << where << ": " << field->Object().Name() << " is covered";
    }
  }
}
