// The level menu and the level grid against a server with 3000 levels and a player
// who has cleared the first 1499.

#include "base/fader_image.h"
#include "base/game_data.h"
#include "base/text_datas.h"
#include "engine/button.h"
#include "engine/image.h"
#include "engine/named_animation.h"
#include "engine/scroll_view.h"
#include "engine/tooltip.h"
#include "menus/level_page_cells.h"
#include "menus/levels_page_window.h"
#include "menus/unlocked_level_window.h"
#include "menus_fixture.h"

namespace {


// Page rows as (Page0, Page1) pairs, after the title, notice and play rows.
std::vector<std::pair<int, int>> Page_Rows(const std::vector<TLevel_Row_Item>& rows) {
  std::vector<std::pair<int, int>> pages;
  for (const auto& r : rows) {
    if (const auto* p = std::get_if<TLevel_Page_CellView_Data>(&r)) pages.emplace_back(p->Page0, p->Page1);
  }
  return pages;
}

struct TRows_Case {
  int pages;
  bool show_all;
  std::vector<std::pair<int, int>> expected;
};

class MenuRows : public ::testing::TestWithParam<TRows_Case> {};

TEST_P(MenuRows, AtLeastThreeRowsOfTwoPages) {
  const auto& c = GetParam();
  EXPECT_EQ(Page_Rows(Build_Level_Menu_Rows("", c.pages, c.show_all)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    LevelsPage, MenuRows,
    ::testing::Values(TRows_Case{5, true, {{0, 1}, {2, 3}, {4, 5}}}, TRows_Case{1, true, {{0, 1}, {2, 3}, {4, 5}}},
                      TRows_Case{0, true, {{0, 1}, {2, 3}, {4, 5}}},
                      TRows_Case{7, true, {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
                      TRows_Case{8, true, {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
                      TRows_Case{3, false, {{3, 4}, {3, 4}, {3, 4}}}));

TEST(LevelsPage, NoticeComesBeforeThePlayCellAndPercentagesKeepTwoDecimals) {
  auto rows = Build_Level_Menu_Rows("News", 3, true);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<TLevel_Title_CellView_Data>(rows[0]));
  EXPECT_EQ(std::get<TLevel_Memo_CellView_Data>(rows[1]).Memo, "News");
  EXPECT_TRUE(std::holds_alternative<TLevel_Button_CellView_Data>(rows[2]));
  EXPECT_TRUE(std::holds_alternative<TLevel_Button_CellView_Data>(Build_Level_Menu_Rows("", 3, true)[1]));
  EXPECT_EQ(Format_Percent(0.5), "50%");
  EXPECT_EQ(Format_Percent(0.333), "33.3%");
  EXPECT_EQ(Format_Percent(0.499), "49.9%");
  EXPECT_EQ(Format_Percent(0.12345), "12.35%");
  EXPECT_EQ(Format_Percent(0), "0%");
}

class LevelsScreens : public MenusTest {
 protected:
  void SetUp() override {
    TMenus_Seed seed;
    seed.ranked_players = 5;
    seed.owner_cleared = 1499;
    Start(seed);
  }
  TLevel_Page_Group* Tile(int k) {
    auto* group = Any("Page_Data_Group" + std::to_string(k)).GetComponent<TLevel_Page_Group>();
    EXPECT_NE(group, nullptr);
    return group;
  }
  // The tile of that level among the grid's visible cells.
  TLevel_Data_Group* Level_Tile(int level) {
    for (auto* group : h->FindAny("Canvas")->GetComponentsInChildren<TLevel_Data_Group>()) {
      if (group->Data() && group->Data()->Level == level && group->Object().ActiveInScene()) return group;
    }
    return nullptr;
  }
  // Scrolls the grid so that the row of that level is at the top.
  void Scroll_Grid_To(int level) {
    auto* grid = TLevels_Page_Window::Instance();
    const int row = (level - 1) % kLevels_Per_Page / 4;
    const float range = grid->scroller->View()->ScrollRange().y;
    grid->scroller->SetScrollPosition((16 + row * (kRow_Cell_Size + 8)) / range);
    h->Step(2);
  }
  void Open_Page(int page) {
    if (!TGameData::Instance().Display_All_Level_Flag()) {
      ASSERT_TRUE(h->Tap("Dispay_All_Level_Button"));
    }
    h->Step();
    engine::GameObject* tile = nullptr;
    for (auto* group : h->FindAny("Canvas")->GetComponentsInChildren<TLevel_Page_Group>()) {
      if (group->Page() == page) tile = &group->Object();
    }
    ASSERT_NE(tile, nullptr);
    Tap_Object(*tile);
    ASSERT_TRUE(Until([] { return TLevels_Page_Window::Is_Active() && !TFader_Image::Is_Active(); }));
    ASSERT_TRUE(Settle());
    h->Step(2);
  }
};

TEST_F(LevelsScreens, TheMenuShowsTotalsRankAndPageProgress) {
  const TText_Datas& texts = TText_Datas::Instance();
  EXPECT_EQ(h->TextOf("Total_Level_Text"), "3000");
  EXPECT_EQ(h->TextOf("User_Level_Text"), TText_Datas::Format(texts.Get_Menu_Text(92), {"1499"}));
  // The player's 1499 levels put them above the five seeded players: first of six.
  EXPECT_EQ(h->TextOf("Rank_Image_Text"), TText_Datas::Format(texts.Get_Menu_Text(22), {"1st", "6"}));
  EXPECT_NEAR(h->Find("Rank_Image")->Rect().Size().x,
              h->Find("Rank_Image_Text")->GetComponent<engine::Text>()->PreferredWidth() + 32, 0.5);
  // Collapsed: three rows of empty tiles, the switch reads 90 with the closed folder.
  EXPECT_EQ(h->TextOf("Dispay_All_Level_Button_Text"), texts.Get_Menu_Text(90));
  EXPECT_FALSE(Tile(0)->Self_Button->Interactable());
  EXPECT_FALSE(Tile(0)->Level_Label_Text->Object().ActiveSelf());

  ASSERT_TRUE(h->Tap("Dispay_All_Level_Button"));
  EXPECT_TRUE(TGameData::Instance().Display_All_Level_Flag());
  EXPECT_TRUE(h->GetEngine().Prefs().GetInt("Display_All_Level_Flag", 0) == 1);
  h->Step();
  EXPECT_EQ(h->TextOf("Dispay_All_Level_Button_Text"), texts.Get_Menu_Text(91));
  auto* list = TLevels_Page::Instance();
  EXPECT_EQ(Page_Rows(list->Datas()), (std::vector<std::pair<int, int>>{{0, 1}, {2, 3}, {4, 5}}));
  std::map<int, TLevel_Page_Group*> by_page;
  for (auto* group : h->FindAny("Canvas")->GetComponentsInChildren<TLevel_Page_Group>()) by_page[group->Page()] = group;
  ASSERT_TRUE(by_page.count(1) && by_page.count(3));
  EXPECT_EQ(by_page[0]->Level_Label_Text->GetText(), "1 ~ 1000");
  EXPECT_EQ(by_page[0]->Level_Bar_Text->GetText(), "100%");
  EXPECT_EQ(by_page[1]->Level_Label_Text->GetText(), "1001 ~ 2000");
  EXPECT_EQ(by_page[1]->Level_Bar_Text->GetText(), "49.9%");
  EXPECT_NEAR(by_page[1]->Level_Bar_Image->fill_amount, 0.499f, 1e-4);
  EXPECT_EQ(by_page[2]->Level_Bar_Text->GetText(), "0%");
  EXPECT_TRUE(by_page[2]->Self_Button->Interactable());
  // Page 3 does not exist: an empty tile that a tap does not open, with its empty looks.
  EXPECT_FALSE(by_page[3]->Self_Button->Interactable());
  EXPECT_EQ(by_page[3]->Self_Button->disabled_sprite, by_page[3]->Empty_Sprite);
  Tap_Object(by_page[3]->Object());
  EXPECT_FALSE(TLevels_Page_Window::Is_Active());
  // Cells of a rebuilt list fade in from black over a quarter of a second.
  auto* title_cell = Any("Level_Title_CellView").GetComponent<TLevel_Title_CellView>();
  EXPECT_GT(title_cell->Fader_Time(), 0);
  EXPECT_LT(title_cell->Total_Level_Text->color.r, 0.1f);
  h->StepSeconds(0.3f);
  EXPECT_EQ(title_cell->Fader_Time(), 0);
}

TEST_F(LevelsScreens, TheButtonBarHidesNoneOfTheList) {
  // The list stops 80 units above the window's bottom edge; the bar fits in that room,
  // so the last row scrolled to the bottom is not cut by the bar.
  const auto bar = h->Find("Button_Bar")->Rect().WorldRect();
  const auto list = h->Find("Levels_Page")->Rect().WorldRect();
  const auto window = h->Find("Levels_Window")->Rect().WorldRect();
  EXPECT_NEAR(list.min.y - window.min.y, 80, 0.01f);
  EXPECT_NEAR(bar.min.y, window.min.y, 0.01f);
  EXPECT_LE(bar.max.y, list.min.y + 0.01f);
}

// The bottom bar's picture buttons say what they are: on a resting mouse after a moment,
// at once under the keyboard cursor, always inside the window.
TEST_F(LevelsScreens, TheBarsButtonsShowTheirNamesOnHoverAndKeyboardFocus) {
  struct Case {
    const char* button;
    int text;
  };
  const Case cases[] = {{"Exit_Button", 133}, {"Rank_Button", 136}, {"Binding_Account_Button", 125}};
  engine::InputState& in = h->GetEngine().Input();
  const auto window = h->Find("Levels_Window")->Rect().WorldRect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    engine::GameObject& button = Any(c.button);
    auto* tip = button.GetComponent<engine::Tooltip>();
    ASSERT_NE(tip, nullptr);
    const auto r = button.Rect().WorldRect();
    in.QueuePointerHover({(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2});
    h->Step();
    EXPECT_FALSE(tip->Shown()) << "not at the first glance";
    h->StepSeconds(0.5f);
    ASSERT_TRUE(tip->Shown());
    EXPECT_EQ(h->TextOf("Tooltip_Text"), TText_Datas::Instance().Get_Menu_Text(c.text));
    const auto bubble = h->Find("Tooltip_Bubble")->Rect().WorldRect();
    EXPECT_GE(bubble.min.x, window.min.x);
    EXPECT_LE(bubble.max.x, window.max.x);
    EXPECT_GE(bubble.min.y, r.max.y) << "above the button";
    in.QueuePointerLeave();
    h->Step();
    EXPECT_FALSE(tip->Shown());
    in.SetKeyboardFocus(&button);
    h->Step();
    EXPECT_TRUE(tip->Shown());
    in.SetKeyboardFocus(nullptr);
    h->Step();
    EXPECT_FALSE(tip->Shown());
  }
}

TEST_F(LevelsScreens, PageOneShowsItsLevelsAndAsksForThemOnce) {
  Open_Page(1);
  EXPECT_EQ(h->GetEngine().Prefs().GetInt("Select_Page", -1), 1);
  EXPECT_EQ(TLevels_Window::Select_Page(), 1);
  EXPECT_FALSE(TLevels_Window::Is_Active());
  EXPECT_EQ(h->TextOf("Close_Button_Text"), TText_Datas::Instance().Get_Menu_Text(4));
  EXPECT_EQ(h->TextOf("Page_Title_Text"), "1001 ~ 2000");
  EXPECT_FALSE(h->IsActive("Busy_Image"));
  // The grid opens at the player's next level.
  EXPECT_EQ(TLevels_Page_Window::Instance()->Next_Level(), 1500);
  EXPECT_NE(Level_Tile(1500), nullptr);
  EXPECT_EQ(Level_Tile(1001), nullptr);
  Scroll_Grid_To(1001);
  auto* first = Level_Tile(1001);
  ASSERT_NE(first, nullptr);
  // Level 1001 was cleared with 1 + 1001 % 3 = 3 stars.
  EXPECT_TRUE(first->StarA_ary[2]->Object().ActiveSelf());
  EXPECT_TRUE(first->Star_ary[2]->Object().ActiveSelf());
  EXPECT_FALSE(first->Play_Text->Object().ActiveSelf());
  EXPECT_EQ(first->Self_Image->sprite, first->Bg_Sprite_ary.size() > 1 ? first->Bg_Sprite_ary[1] : nullptr);
  EXPECT_TRUE(first->Winner_Image->Object().ActiveSelf());

  // Scroll to the player's frontier: 1500 open, 1501 locked.
  Scroll_Grid_To(1497);
  auto* open = Level_Tile(1500);
  auto* locked = Level_Tile(1501);
  ASSERT_NE(open, nullptr);
  ASSERT_NE(locked, nullptr);
  EXPECT_TRUE(open->Play_Text->Object().ActiveSelf());
  EXPECT_FALSE(open->StarA_ary[0]->Object().ActiveSelf());
  EXPECT_TRUE(locked->Locked_Image->Object().ActiveSelf());
  EXPECT_FALSE(locked->Play_Text->Object().ActiveSelf());

  // Close, open again: nothing is asked for a second time, no busy look.
  ASSERT_TRUE(h->Tap("Close_Button"));
  ASSERT_TRUE(Until([] { return TLevels_Window::Is_Active() && !TFader_Image::Is_Active(); }));
  EXPECT_TRUE(TTitle_Client::Instance().Req_Level_Page_Data(1));
}

// A hundred levels at a press either way, and a scroll bar that shows where the view is
// and moves it when dragged.
TEST_F(LevelsScreens, TheGridJumpsAHundredLevelsAndItsBarFollowsAndLeads) {
  Open_Page(1);
  auto* grid = TLevels_Page_Window::Instance();
  Scroll_Grid_To(1001);
  ASSERT_EQ(grid->scroller->FirstVisibleIndex(), 0);
  ASSERT_TRUE(h->Tap("Jump_Forward_Button"));
  EXPECT_EQ(grid->scroller->FirstVisibleIndex(), 25);
  EXPECT_NE(Level_Tile(1101), nullptr);
  ASSERT_TRUE(h->Tap("Jump_Forward_Button"));
  ASSERT_TRUE(h->Tap("Jump_Back_Button"));
  EXPECT_EQ(grid->scroller->FirstVisibleIndex(), 25);
  ASSERT_TRUE(h->Tap("Jump_Back_Button"));
  EXPECT_EQ(grid->scroller->ScrollPosition(), 0);

  // The thumb stands at the top, then follows the view down.
  const auto track = h->Find("Scroll_Bar")->Rect().WorldRect();
  auto thumb = [&] { return h->Find("Thumb")->Rect().WorldRect(); };
  EXPECT_NEAR(thumb().max.y, track.max.y, 0.5f);
  EXPECT_LT(thumb().Height(), track.Height() / 10) << "250 rows: a short thumb";
  grid->scroller->SetScrollPosition(1);
  h->Step();
  EXPECT_NEAR(thumb().min.y, track.min.y, 0.5f);
  // Dragging it halfway up the track brings the view halfway up the list.
  const float travel = track.Height() - thumb().Height();
  engine::InputState& in = h->GetEngine().Input();
  const engine::Vec2 grab{(thumb().min.x + thumb().max.x) / 2, (thumb().min.y + thumb().max.y) / 2};
  in.QueuePointerDown(grab);
  h->Step();
  for (int i = 1; i <= 10; ++i) {
    in.QueuePointerMove({grab.x, grab.y + travel / 2 * i / 10});
    h->Step();
  }
  in.QueuePointerUp({grab.x, grab.y + travel / 2});
  h->Step();
  EXPECT_NEAR(grid->scroller->ScrollPosition(), 0.5f, 0.02f);
}

TEST_F(LevelsScreens, ALockedLevelOffersAVideoOnlyWhenOneIsReady) {
  Open_Page(1);
  Scroll_Grid_To(1497);
  TLevel_Data_Group* locked = Level_Tile(1501);
  ASSERT_NE(locked, nullptr);
  engine::AdService& ads = h->GetEngine().Ads();

  ads.script.rewarded_ready = false;
  Tap_Object(locked->Object());
  EXPECT_FALSE(TUnlocked_Level_Window::Is_Active());
  EXPECT_TRUE(locked->Locked_Image_Animation->IsPlaying());

  ads.script.rewarded_ready = true;
  h->StepSeconds(0.5f);
  Tap_Object(locked->Object());
  ASSERT_TRUE(TUnlocked_Level_Window::Is_Active());
  EXPECT_EQ(h->TextOf("Message_Text"), TText_Datas::Instance().Get_Menu_Text(39));
  // The back key is Cancel: the lock shakes, the level stays locked.
  h->PressBack();
  EXPECT_FALSE(TUnlocked_Level_Window::Is_Active());
  EXPECT_TRUE(locked->Locked_Image_Animation->IsPlaying());
  EXPECT_TRUE(TLevels_Page_Window::Is_Active());

  // A skipped video plays nothing.
  h->StepSeconds(0.5f);
  ads.script.result = engine::AdResult::Skipped;
  Tap_Object(locked->Object());
  ASSERT_TRUE(h->Tap("OK_Button"));
  h->Step(3);
  EXPECT_EQ(TTitle_Manger::Instance()->Next_GameState(), TTitle_Manger::TGameState::None);
  EXPECT_NE(TTitle_Manger::Instance()->GameState(), TTitle_Manger::TGameState::Req_Play_Game);

  // A watched video asks to play the locked level.
  int shown = 0;
  Count_Play_Shows(shown);
  ads.script.result = engine::AdResult::Finished;
  Tap_Object(locked->Object());
  ASSERT_TRUE(h->Tap("OK_Button"));
  ASSERT_TRUE(Until([&] { return shown == 1; })) << Log_Text();
  EXPECT_EQ(TPlay_Link::Instance().Level, 1501);
  EXPECT_FALSE(TLevels_Page_Window::Is_Active());
}

TEST_F(LevelsScreens, AnOpenLevelAsksToPlayItAndBackKeysLeadHome) {
  Open_Page(1);
  // Back on the grid: the menu again, under the cover.
  h->PressBack();
  ASSERT_TRUE(Until([] { return TLevels_Window::Is_Active() && !TFader_Image::Is_Active(); }));
  EXPECT_FALSE(TLevels_Page_Window::Is_Active());
  // Back on the menu: the exit question; back again answers Cancel.
  h->PressBack();
  ASSERT_TRUE(h->IsActive("Message_Window"));
  EXPECT_EQ(h->TextOf("Message_Text"), TText_Datas::Instance().Get_Menu_Text(17));
  h->PressBack();
  EXPECT_FALSE(h->IsActive("Message_Window"));
  EXPECT_TRUE(TLevels_Window::Is_Active());

  Open_Page(1);
  int shown = 0;
  Count_Play_Shows(shown);
  Scroll_Grid_To(1001);
  auto* tile = Level_Tile(1002);
  ASSERT_NE(tile, nullptr);
  Tap_Object(tile->Object());
  ASSERT_TRUE(Until([&] { return shown == 1; })) << Log_Text();
  EXPECT_EQ(TPlay_Link::Instance().Level, 1002);
  EXPECT_EQ(TPlay_Link::Instance().Challenger_Flag, 0);
  EXPECT_FALSE(TLevels_Page_Window::Is_Active());
  EXPECT_FALSE(TLevels_Window::Is_Active());
}

}  // namespace

namespace {

TEST_F(MenusTest, TheBarOpensTheOptionsAndTheAccountWindowsAndTheirBackKeyReturns) {
  Start();
  ASSERT_TRUE(h->Tap("Options_Button"));
  ASSERT_TRUE(Until([&] { return h->IsActive("Options_Window") && !h->IsActive("Fader_Image"); })) << Log_Text();
  h->PressBack();
  ASSERT_TRUE(Until([&] { return !h->IsActive("Options_Window") && !h->IsActive("Fader_Image"); }));
  EXPECT_TRUE(TLevels_Window::Is_Active());
  EXPECT_FALSE(h->IsActive("Message_Window"));  // the same press opened no exit question

  ASSERT_TRUE(h->Tap("Binding_Account_Button"));
  ASSERT_TRUE(Until([&] { return h->IsActive("TLogin_Accout_Window"); })) << Log_Text();
  h->PressBack();
  h->Step();
  EXPECT_FALSE(h->IsActive("TLogin_Accout_Window"));
  EXPECT_TRUE(TLevels_Window::Is_Active());
  EXPECT_FALSE(h->IsActive("Message_Window"));
}

}  // namespace
