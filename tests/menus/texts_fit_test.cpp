// Every menu window laid out in each language, and at the larger text sizes: no text is
// wider (or, wrapped, taller) than its box.

#include "base/memo_window.h"
#include "base/message_window.h"
#include "base/helper_settings.h"
#include "base/text_datas.h"
#include "engine/text.h"
#include "menus/challenger_user_window.h"
#include "menus/leaderboard_window.h"
#include "menus/levels_page_window.h"
#include "menus/unlocked_level_window.h"
#include "menus_fixture.h"
#include "text_fit.h"

#include "base/fader_image.h"

#include <cstdlib>

#include "engine/sdl/sdl_image_codec.h"
#include "engine/sdl/sdl_renderer.h"
#include "engine/sdl/sdl_window.h"
#include "engine/sdl/ttf_text_measurer.h"

namespace {

// With QUELLOR_SCREENSHOT_DIR set, each step of the walk is also drawn by the SDL
// backend offscreen and written there as <screen>-<language>.png.
struct TOffscreen {
  TOffscreen() {
    // Without the variable both members stay null, and so they do when the window fails to open:
    // its error text is dropped and the walk goes on without pictures. The renderer is made only
    // after the window, so a test of the window answers for both.
    if (!std::getenv("QUELLOR_SCREENSHOT_DIR")) return;
    engine::sdl::WindowOptions wo;
    wo.headless = true;
    wo.width = 540;
    wo.height = 960;
    std::string error;
    window = engine::sdl::SdlWindow::Open(wo, error);
    if (!window) return;
    renderer = std::make_shared<engine::sdl::SdlRenderer>(window->Renderer(),
                                                          std::make_shared<engine::sdl::TtfTextMeasurer>());
  }
  std::unique_ptr<engine::sdl::SdlWindow> window;
  std::shared_ptr<engine::sdl::SdlRenderer> renderer;
};

// Language 10 is English and 40 Simplified Chinese; any other value, here 41, falls through to
// Traditional Chinese.
struct TFit_Case {
  int language;
  int text_size;  // percent
};

class TextsFit : public MenusTest, public ::testing::WithParamInterface<TFit_Case> {
 protected:
  TOffscreen offscreen;
  std::string Language() const {
    const int l = GetParam().language;
    return l == 10 ? "en_US" : l == 40 ? "zh_CN" : "zh_TW";
  }
  // Pictures at another text size than 100 % say which.
  std::string Suffix() const {
    // Keeps the pictures of one language apart: {10, 100} gives "en_US", {10, 150} gives
    // "en_US-150".
    return Language() + (GetParam().text_size == 100 ? "" : "-" + std::to_string(GetParam().text_size));
  }
  // Steps 12 frames before measuring, then searches from the Canvas, so whatever else is on screen
  // is measured too. Each overflowing text is a non-fatal failure, so one run reports them all and
  // the walk continues.
  void Check(const std::string& screen) {
    h->Step(12);
    for (const auto& line : Overflowing_Texts(*h->FindAny("Canvas"), screen)) ADD_FAILURE() << line;
    if (!offscreen.window) return;
    std::string name = screen;
    for (char& c : name) c = c == ' ' ? '_' : c;
    // The variable is known to be set here, since the window is opened only when it is. "exit
    // question" in English at 100 % becomes exit_question-en_US.png.
    const auto file = std::filesystem::path(std::getenv("QUELLOR_SCREENSHOT_DIR")) / (name + "-" + Suffix() + ".png");
    engine::sdl::SdlImageCodec codec;
    std::string why;
    EXPECT_TRUE(offscreen.window->SaveScreenshot(file, codec, why)) << why;
  }
};

// One continuous walk: each step starts from the screen the last one left, so a failed tap or wait
// ends the test, while a text that does not fit does not.
TEST_P(TextsFit, EveryWindowInEveryLanguage) {
  TMenus_Seed seed;
  seed.ranked_players = 5;
  seed.owner_cleared = 1234;
  // Records on level 1235, the one after the 1234 cleared, make the play request at the end offer
  // challengers instead of starting a game.
  seed.record_level = {1235};
  if (offscreen.window) {
    // The layout takes the offscreen window's pixel size, so the texts measured are those in the
    // picture.
    Start(seed, GetParam().language, true, offscreen.renderer, offscreen.window->PixelWidth(),
          offscreen.window->PixelHeight());
  } else {
    Start(seed, GetParam().language);
  }
  THelper::Set_Text_Size(GetParam().text_size);
  const TText_Datas& texts = TText_Datas::Instance();
  // The longest notice the server might send still fits its cell (it is clipped to it).
  TTitle_Client::Instance().Title_Memo = texts.Get_Menu_Text(39);
  ASSERT_TRUE(h->Tap("Dispay_All_Level_Button"));
  Check("levels");

  ASSERT_TRUE(h->Tap("Exit_Button"));
  Check("exit question");
  h->PressBack();
  ASSERT_TRUE(h->Tap("Hints_Button"));
  Check("free hints");
  h->PressBack();
  ASSERT_TRUE(h->Tap("Level_Memo_Group"));
  Check("notice");
  h->PressBack();

  TLevels_Window::Instance()->OnClick_Page(1);
  ASSERT_TRUE(Until([] { return TLevels_Page_Window::Is_Active() && !TFader_Image::Is_Active(); }));
  ASSERT_TRUE(Settle());
  Check("level grid");
  // Opened directly with null arguments, as only its layout is checked.
  TUnlocked_Level_Window::Instance()->Show(nullptr, nullptr);
  Check("unlocked level");
  // The first back closes this window, the second leaves the level grid for the levels window,
  // which the wait below confirms.
  h->PressBack();
  h->PressBack();
  ASSERT_TRUE(Until([] { return TLevels_Window::Is_Active() && !TFader_Image::Is_Active(); }));

  ASSERT_TRUE(h->Tap("Rank_Button"));
  ASSERT_TRUE(Until([&] { return TLeaderBoard_Window::Is_Active() && !h->IsActive("Fader_Image"); }));
  ASSERT_TRUE(Settle());
  Check("level ranking");
  auto* board = TLeaderBoard_Window::Instance();
  board->Show_LeaderBorad_User_Image(TLeaderBoard_Datas::Instance().Owner_LeaderBoard_User_Data.get());
  Check("level ranking detail");
  // Closes only the detail; the ranking stays open for the tap on its other tab.
  h->PressBack();
  ASSERT_TRUE(h->Tap("Win_Button"));
  ASSERT_TRUE(Settle());
  Check("win ranking");
  h->PressBack();
  ASSERT_TRUE(Until([&] { return !TLeaderBoard_Window::Is_Active() && !h->IsActive("Fader_Image"); }));

  TTitle_Manger::Instance()->OnClick_Level_Button(1235);
  ASSERT_TRUE(Until([] { return TChallenger_User_Window::Is_Active(); })) << Log_Text();
  h->StepSeconds(2);
  Check("challenger selection");
}

INSTANTIATE_TEST_SUITE_P(Menus, TextsFit,
                         ::testing::Values(TFit_Case{10, 100}, TFit_Case{40, 100}, TFit_Case{41, 100}, TFit_Case{10, 125},
                                           TFit_Case{10, 150}, TFit_Case{41, 150}),
                         [](const auto& info) {
  // Language and size together make each name unique, as in "English125"; Suffix() would not
  // serve, since gtest refuses a hyphen in a parameter name.
  const int l = info.param.language;
  return (l == 10 ? std::string("English") : l == 40 ? std::string("Simplified") : std::string("Traditional")) +
         std::to_string(info.param.text_size);
});

}  // namespace
