// Both windows drawn with the SDL backend (offscreen) in the three languages, as a
// player sees them; the pictures are written to $QUELLOR_SCREENSHOT_DIR when it is
// set (account/README.md links them), and each must show a window, not a blank.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "account/login_accout_window.h"
#include "account/options_window.h"
#include "account_fixture.h"
#include "engine/sdl/sdl_image_codec.h"
#include "engine/sdl/sdl_renderer.h"
#include "engine/sdl/sdl_window.h"
#include "engine/sdl/ttf_text_measurer.h"

namespace {

// Pairs the language code handed to the device with a folder name, which goes only into the
// picture's file name and the failure text.
struct TLanguage {
  int code;
  const char* folder;
};

TEST(Screens, BothWindowsInEveryLanguage) {
  engine::sdl::WindowOptions wo;
  wo.headless = true;
  wo.width = 540;
  wo.height = 960;
  std::string error;
  auto window = engine::sdl::SdlWindow::Open(wo, error);
  ASSERT_TRUE(window) << error;
  auto fonts = std::make_shared<engine::sdl::TtfTextMeasurer>();
  auto renderer = std::make_shared<engine::sdl::SdlRenderer>(window->Renderer(), fonts);
  engine::sdl::SdlImageCodec codec;
  const char* dir = std::getenv("QUELLOR_SCREENSHOT_DIR");
  for (const TLanguage& l : {TLanguage{10, "en_US"}, TLanguage{41, "zh_TW"}, TLanguage{40, "zh_CN"}}) {
    // Each language starts on a fresh device, so no binding carries over from the one before,
    // while the window, fonts and renderer are shared by all three.
    TDevice d(Fresh_Device("shots"), l.code, renderer, window->PixelWidth(), window->PixelHeight());
    ASSERT_TRUE(d.Login());
    TUsers::Instance().Owner->Country = "tw";
    for (const char* screen : {"login_bind", "login_restore", "login_forgot", "login_bound", "options"}) {
      const std::string s = screen;
      // Options comes last because the login window stays on through the four pages before it and
      // has to be turned off first.
      if (s == "options") {
        TLogin_Accout_Window::Off();
        TOptions_Window::Instance()->Show(nullptr);
      } else {
        auto* w = TLogin_Accout_Window::Instance();
        w->Show(nullptr);
        // Show comes before Update_Page; login_bind is pictured on the page that Show leaves.
        if (s == "login_restore") w->Update_Page(1);
        if (s == "login_forgot") w->Update_Page(2);
        // This page needs a real binding on the server, so the form is filled in and the reply
        // awaited. The toast is then turned off to keep it out of the picture.
        if (s == "login_bound") {
          d.h->Step();
          d.h->Type("Login_Name_InputField", Fresh_Email("shots"));
          d.h->Type("Login_Key_InputField", "577215");
          d.h->Tap("Login_Button");
          ASSERT_TRUE(d.Wait_For(TEventArgs::IDs::Ret_Set_Login));
          TMessage_Toast::Off();
        }
      }
      d.h->StepSeconds(0.3f);
      const auto file = (dir ? std::filesystem::path(dir) : d.h->Folder()) /
                        (std::string(screen) + "_" + l.folder + ".png");
      ASSERT_TRUE(window->SaveScreenshot(file, codec, error)) << error;
      // The written file is read back and decoded, so the check covers the saved PNG and not just
      // the frame in memory.
      auto bytes = engine::ResourceStore::ReadFile(file);
      std::string why;
      auto shot = codec.Decode({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()}, why);
      ASSERT_TRUE(shot);
      std::set<uint32_t> colours;
      // Every seventh pixel both ways is enough: a 540 x 960 picture gives 78 x 138 = 10764
      // samples. A blank one would put a single colour in the set, far from the 21 needed.
      for (int y = 0; y < shot->Height(); y += 7)
        for (int x = 0; x < shot->Width(); x += 7) {
          const engine::Color c = shot->Pixel(x, y);
          colours.insert(uint32_t(c.r * 255) << 16 | uint32_t(c.g * 255) << 8 | uint32_t(c.b * 255));
        }
      EXPECT_GT(colours.size(), 20u) << screen << " " << l.folder << ": a window with text, not a blank";
    }
  }
}

}  // namespace
