// The menus by keyboard or gamepad: arrows move the highlight, Enter presses.

#include "engine/button.h"
#include "menus/menu_cursor.h"
#include "menus/levels_page_window.h"
#include "menus_fixture.h"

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
    engine::Button* b = Cursor()->Focused();
    return b ? b->Object().Name() : std::string();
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

}  // namespace
