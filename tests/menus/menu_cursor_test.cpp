// The menus by keyboard or gamepad: arrows move the highlight, Enter presses.

#include <functional>
#include <set>
#include <utility>

#include "account/login_accout_window.h"
#include "account/options_window.h"
#include "base/menu_cursor.h"
#include "engine/button.h"
#include "engine/slider.h"
#include "menus/challenger_user_window.h"
#include "menus/levels_page_window.h"
#include "menus/title_manger.h"
#include "menus/unlocked_level_window.h"
#include "menus_fixture.h"
#include "engine/tooltip.h"

#include "base/fader_image.h"

namespace {

class MenuCursor : public MenusTest {
 protected:
  void Key(engine::Key key) {
    h->GetEngine().Input().QueueKeyDown(key);
    h->GetEngine().Input().QueueKeyUp(key);
    h->Step();
  }
  TMenu_Cursor* Cursor() { return Any("Menu_Cursor").GetComponent<TMenu_Cursor>(); }
  std::string Focus() {
    engine::GameObject* o = Cursor()->Focused_Object();
    return o ? o->Name() : std::string();
  }
  // Every name the mark lands on, sweeping the window row by row from the bottom up:
  // on each row all the way right and all the way left.
  std::set<std::string> Reached() {
    std::set<std::string> seen;
    auto press = [&](engine::Key key, int times) {
      for (int i = 0; i < times; ++i) {
        Key(key);
        seen.insert(Focus());
      }
    };
    // Up from each row's left end, then again from each row's right end.
    for (const auto& [first, second] : {std::pair{engine::Key::Right, engine::Key::Left}, std::pair{engine::Key::Left, engine::Key::Right}}) {
      press(engine::Key::Down, 12);
      for (int row = 0; row < 12; ++row) {
        press(first, 6);
        press(second, 6);
        press(engine::Key::Up, 1);
      }
    }
    return seen;
  }
  // Down until the named button has the highlight; false if it never does.
  bool Down_To(const std::string& name, int presses = 12) {
    for (int i = 0; i < presses && Focus() != name; ++i) Key(engine::Key::Down);
    return Focus() == name;
  }
};

TEST_F(MenuCursor, ArrowsAndEnterPlayALevelFromTheGrid) {
  TMenus_Seed seed;
  seed.owner_cleared = 2;
  Start(seed);
  ASSERT_TRUE(Down_To("Dispay_All_Level_Button")) << Focus();
  EXPECT_TRUE(Any("Menu_Cursor_Mark").ActiveInScene());
  Key(engine::Key::Enter);
  ASSERT_TRUE(Down_To("Page_Data_Group0")) << Focus();
  Key(engine::Key::Enter);
  ASSERT_TRUE(Until([] { return TLevels_Page_Window::Is_Active() && !TFader_Image::Is_Active(); }));
  ASSERT_TRUE(Settle());
  // The grid: the first tile, then right to level 3, the next open one.
  ASSERT_TRUE(Down_To("Level_Data_Group0")) << Focus();
  Key(engine::Key::Right);
  Key(engine::Key::Right);
  EXPECT_EQ(Focus(), "Level_Data_Group2");
  int shown = 0;
  Count_Play_Shows(shown);
  Key(engine::Key::Enter);
  ASSERT_TRUE(Until([&] { return shown == 1; })) << Log_Text();
  EXPECT_EQ(TPlay_Link::Instance().Level, 3);
  // A tap hides the highlight.
  h->TapAt({10, 10});
  EXPECT_FALSE(Any("Menu_Cursor_Mark").ActiveSelf());
}

// The bottom bar's picture buttons say their names under the mark, as under the mouse.
TEST_F(MenuCursor, TheMarkOnABarButtonShowsItsName) {
  TMenus_Seed seed;
  Start(seed);
  ASSERT_TRUE(Down_To("Exit_Button", 20) || Down_To("Rank_Button", 1)) << Focus();
  engine::GameObject* on = Cursor()->Focused_Object();
  ASSERT_NE(on, nullptr);
  auto* tip = on->GetComponent<engine::Tooltip>();
  ASSERT_NE(tip, nullptr) << Focus();
  EXPECT_EQ(h->GetEngine().Input().KeyboardFocus(), on);
  EXPECT_TRUE(tip->Shown());
  EXPECT_FALSE(tip->text.empty());
  Key(engine::Key::Right);
  EXPECT_FALSE(tip->Shown()) << "the name goes with the mark";
  h->TapAt({10, 10});
  EXPECT_EQ(h->GetEngine().Input().KeyboardFocus(), nullptr);
}

TEST_F(MenuCursor, DownPastTheEndOfTheViewScrollsTheGrid) {
  TMenus_Seed seed;
  seed.owner_cleared = 1;
  Start(seed);
  TLevels_Window::Instance()->OnClick_Page(0);
  ASSERT_TRUE(Until([] { return TLevels_Page_Window::Is_Active() && !TFader_Image::Is_Active(); }));
  ASSERT_TRUE(Settle());
  auto* grid = TLevels_Page_Window::Instance();
  EXPECT_EQ(grid->scroller->ScrollPosition(), 0);
  for (int i = 0; i < 20; ++i) Key(engine::Key::Down);
  EXPECT_GT(grid->scroller->ScrollPosition(), 0);
  ASSERT_NE(Cursor()->Focused(), nullptr);
}

struct TWindow_Case {
  const char* window;
  std::function<void()> open;
  std::set<std::string> reached;  // every one of these takes the mark
};

TEST_F(MenuCursor, EveryButtonOfTheWindowsOverTheMenusIsReached) {
  const TWindow_Case cases[] = {
      {"unlock", [] { TUnlocked_Level_Window::Instance()->Show(nullptr, nullptr); }, {"OK_Button", "Cancel_Button"}},
      {"challenger selection",
       [this] {
         TTitle_Manger::Instance()->OnClick_Level_Button(1);
         ASSERT_TRUE(Until([] { return TChallenger_User_Window::Is_Active(); }));
         h->StepSeconds(2);
       },
       {"Challenger_Button", "Single_Play_Button", "Cancel_Button"}},
      {"options",
       [this] { ASSERT_TRUE(h->Tap("Options_Button")); h->StepSeconds(1); },
       {"Music_Button", "Music_Slider", "Sound_Button", "Sound_Slider", "Motion_Button", "zh_TW_Button", "zh_CN_Button", "en_US_Button",
        "Cancel_Button"}},
      {"login",
       [this] {
         ASSERT_TRUE(h->Tap("Options_Button"));
         h->StepSeconds(1);
         TLogin_Accout_Window::Instance()->Show(nullptr);
         h->StepSeconds(1);
       },
       // The open tab is not a button to press.
       {"Get_Account_Button", "Forget_Account_Button", "Close_Button"}},
  };
  for (const TWindow_Case& c : cases) {
    SCOPED_TRACE(c.window);
    TMenus_Seed seed;
    seed.owner_cleared = 2;
    seed.ranked_players = 3;  // challengers to choose from
    seed.record_level = {1};
    Start(seed);
    c.open();
    const std::set<std::string> seen = Reached();
    std::string all;
    for (const std::string& name : seen) all += name + " ";
    for (const std::string& name : c.reached) EXPECT_TRUE(seen.count(name)) << name << " not among " << all;
    // The next case on a fresh game and server.
    h.reset();
    server->Stop();
    server.reset();
    std::filesystem::remove_all(folder);
  }
}

TEST_F(MenuCursor, LeftAndRightMoveASliderThatHasTheMark) {
  Start();
  ASSERT_TRUE(h->Tap("Options_Button"));
  h->StepSeconds(1);
  for (int i = 0; i < 12 && Focus() != "Music_Slider"; ++i) Key(i < 6 ? engine::Key::Down : engine::Key::Up);
  ASSERT_EQ(Focus(), "Music_Slider");
  auto* slider = Any("Music_Slider").GetComponent<engine::Slider>();
  slider->SetValue(0.5f);
  Key(engine::Key::Right);
  EXPECT_NEAR(slider->Value(), 0.6f, 1e-4);
  Key(engine::Key::Left);
  Key(engine::Key::Left);
  EXPECT_NEAR(slider->Value(), 0.4f, 1e-4);
  EXPECT_EQ(Focus(), "Music_Slider");
}

}  // namespace
