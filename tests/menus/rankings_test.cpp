// The leaderboard against a server with many ranked players, and the challenger
// selection with and without recorded opponents.

#include "base/busy_window.h"
#include "base/helper_format.h"
#include "base/text_datas.h"
#include "engine/button.h"
#include "engine/scroll_view.h"
#include "menus/challenger_user_window.h"
#include "menus/leaderboard_window.h"
#include "menus_fixture.h"
#include "tests/menus/counting_poster.h"

namespace {

// Runs every test against a server seeded with 2000 ranked players. The poster that counts
// requests goes in only after Start, so what start-up itself asked for is not in its figures.
class Rankings : public MenusTest {
 protected:
  void SetUp() override {
    TMenus_Seed seed;
    seed.ranked_players = 2000;
    Start(seed);
    poster = std::make_shared<TCounting_Poster>();
    TSend_Cmd::Set_Poster(poster);
  }
  std::shared_ptr<TCounting_Poster> poster;
  // Returns void because the ASSERT macros need it. The wait covers the fade as well as the
  // window, so a test begins with the page fully in view.
  void Open() {
    ASSERT_TRUE(h->Tap("Rank_Button"));
    ASSERT_TRUE(Until([&] { return TLeaderBoard_Window::Is_Active() && !h->IsActive("Fader_Image"); }));
  }
  void Scroll_To_Row(int idx) { Scroll_To_Ranking_Row(idx); }
  // Rows of the level ranking with each state.
  static int Rows_With(int flag) {
    int n = 0;
    // The comparison adds 1 or 0. Only rows that have an entry in the dictionary are counted,
    // placeholders among them.
    for (const auto& [idx, row] : TLeaderBoard_Datas::Instance().FDict) n += row->Flag == flag;
    return n;
  }
};

// Scrolls quickly down and back up, then compares what the poster saw being asked with the states
// of the rows. The ranking and the poster have to agree, so both are read only when nothing is in
// flight.
TEST_F(Rankings, RowsAreAskedForOnceAsTheyComeIntoViewAFewAtATime) {
  Open();
  auto* page = TLeaderBoard_User_Page::Instance();
  ASSERT_NE(page, nullptr);
  // One header card, then the 2000 seeded players and the device's own player.
  EXPECT_EQ(page->GetNumberOfCells(*page->scroller), 1 + 2001);
  EXPECT_EQ(h->TextOf("Level_Button_Text"), TText_Datas::Instance().Get_Menu_Text(198));
  // The button of the ranking on show is disabled and the other one enabled, so these two lines
  // tell which page is open.
  EXPECT_FALSE(TLeaderBoard_Window::Instance()->Level_Button->Interactable());
  EXPECT_TRUE(TLeaderBoard_Window::Instance()->Win_Button->Interactable());
  // The header card shows the player's own row at once: nothing to ask for.
  EXPECT_EQ(h->TextOf("Your_Lebel_Text"), TText_Datas::Instance().Get_Menu_Text(28));
  ASSERT_TRUE(Settle());
  // These frames let the page ask for further rows it has in view, and the second wait takes in
  // their replies before the fling starts.
  h->Step(3);
  ASSERT_TRUE(Settle());

  // Fling through 300 rows in 30 frames and back, letting replies come.
  for (int i = 0; i <= 30; ++i) {
    // Row 0 to row 300 in steps of ten, one frame at each stop, so rows leave the view again
    // almost at once.
    Scroll_To_Row(i * 10);
    h->Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Waits for the rows and the send queue together, stepping a frame before each look, so that no
  // late reply changes the counts taken next.
  ASSERT_TRUE(Until([&] {
    h->Step();
    return Rows_With(kRow_Pending) == 0 && TSend_Cmd::Pending_Count() == 0;
  }));
  const int filled = Rows_With(kRow_Filled);
  EXPECT_GT(filled, 8);
  // Rows that were never on screen long enough to be asked for stay placeholders.
  EXPECT_GT(Rows_With(kRow_Placeholder), 0);
  // The way back passes rows that are already filled. Asking for one of them again would show up
  // in Asked_Twice below.
  for (int i = 30; i >= 0; --i) {
    Scroll_To_Row(i * 10);
    h->Step();
  }
  Scroll_To_Row(0);
  ASSERT_TRUE(Settle());
  h->Step(3);
  ASSERT_TRUE(Settle());
  // Every row was asked for once at most, a handful at a time; rows asked for are the
  // rows filled.
  EXPECT_EQ(poster->Asked_Twice(), 0);
  // The poster keeps the highest number of requests open at one time, so a single moment above the
  // page's limit fails here.
  EXPECT_LE(poster->most_in_flight, TLeaderBoard_User_Page::kMax_In_Flight);
  EXPECT_EQ(static_cast<int>(poster->asked.size()), Rows_With(kRow_Filled) - 1);  // the owner's came with the title data
  // The rows on screen are filled, with their rank and player.
  auto* first = TLeaderBoard_Datas::Instance().Get_By_Idx(0).get();
  ASSERT_EQ(first->Flag, kRow_Filled);
  ASSERT_TRUE(first->User_Data);
  EXPECT_EQ(*first->User_Data->NickName, "Player 1");
}

// Takes the first two rows through their looks: filled, pending, selected, and opened as a detail.
TEST_F(Rankings, BusyLookOnRowsStillComingAndTheDetailOfAPlayer) {
  Open();
  // Nothing may be in flight from here on: row 1 is set to pending by hand below, and a late reply
  // could fill it again.
  ASSERT_TRUE(Until([&] {
    h->Step();
    return TLeaderBoard_Datas::Instance().Get_By_Idx(0)->Flag == kRow_Filled && TSend_Cmd::Pending_Count() == 0;
  }));
  h->Step(10);  // the fade
  TLeaderBoard_CellView* row0 = nullptr;
  for (auto* cell : TLeaderBoard_User_Page::Instance()->scroller->ActiveCellViews()) {
    auto* c = dynamic_cast<TLeaderBoard_CellView*>(cell);
    // The header card is a cell of the same type, so it has to be ruled out before the row index
    // is compared.
    if (c && !c->Entry().Header() && c->Entry().Idx() == 0) row0 = c;
  }
  ASSERT_NE(row0, nullptr);
  EXPECT_TRUE(row0->Data_Group->ActiveSelf());
  EXPECT_EQ(row0->Rank_Text->GetText(), THelper::Print_Rank(0, false));
  // Figures of seeded player i = 0 of n = 2000: 3 * (2000 - 0) = 6000 stars and level 2000 - 0 =
  // 2000.
  EXPECT_EQ(row0->Star_Text->GetText(), "\u2605 x 6000");
  EXPECT_EQ(row0->Level_Text->GetText(), "Lv x 2000");
  // The seeded players' platforms by place: iOS, Android, a desktop (Linux), ...
  const bool marks[3][3] = {{true, false, false}, {false, true, false}, {false, false, true}};
  for (auto* cell : TLeaderBoard_User_Page::Instance()->scroller->ActiveCellViews()) {
    auto* c = dynamic_cast<TLeaderBoard_CellView*>(cell);
    // The table covers the first three places only, so cells further down are skipped before they
    // index it.
    if (!c || c->Entry().Header() || c->Entry().Idx() > 2) continue;
    const auto& want = marks[c->Entry().Idx()];
    EXPECT_EQ(c->iOS_Image->Object().ActiveSelf(), want[0]) << c->Entry().Idx();
    EXPECT_EQ(c->Android_Image->Object().ActiveSelf(), want[1]) << c->Entry().Idx();
    EXPECT_EQ(c->Desktop_Image->Object().ActiveSelf(), want[2]) << c->Entry().Idx();
  }
  EXPECT_NEAR(row0->FSelf_Image->color.r, 0.9f, 1e-3);  // unselected: dimmed a little

  // A row still on its way: busy look, and a touch highlights it but opens no detail.
  auto pending = TLeaderBoard_Datas::Instance().Get_By_Idx(1);
  // The flag is changed in the ranking's own row object, which the cell only displays. The refresh
  // makes the cells on screen read it again.
  pending->Flag = kRow_Pending;
  TLeaderBoard_User_Page::Instance()->scroller->RefreshActiveCellViews();
  TLeaderBoard_CellView* row1 = nullptr;
  for (auto* cell : TLeaderBoard_User_Page::Instance()->scroller->ActiveCellViews()) {
    auto* c = dynamic_cast<TLeaderBoard_CellView*>(cell);
    if (c && !c->Entry().Header() && c->Entry().Idx() == 1) row1 = c;
  }
  ASSERT_NE(row1, nullptr);
  EXPECT_FALSE(row1->Data_Group->ActiveSelf());
  EXPECT_TRUE(row1->Busy_Image->Object().ActiveSelf());
  Tap_Object(row1->Object());
  EXPECT_FALSE(TLeaderBoard_Window::Instance()->Detail_Shown());
  // The entry counts cells, not rows: the header card is cell 0, so the row with index 1 is cell
  // 2. The row is selected even though no detail opened.
  EXPECT_EQ(TLeaderBoard_User_Page::Select_Data(), (TLeaderBoard_Entry{TPage_Type::Level_Page, 2}));

  // The filled row opens its detail: the level figures, not the win picture.
  Tap_Object(row0->Object());
  auto* window = TLeaderBoard_Window::Instance();
  ASSERT_TRUE(window->Detail_Shown());
  EXPECT_NEAR(row0->FSelf_Image->color.r, 1.0f, 1e-3);
  EXPECT_EQ(window->NickName_Text->GetText(), "Player 1");
  EXPECT_EQ(window->Level_Text->GetText(), "Lv2000");
  EXPECT_TRUE(window->Star_Image->Object().ActiveSelf());
  EXPECT_FALSE(window->Win_Image->Object().ActiveSelf());
  h->StepSeconds(0.3f);
  EXPECT_NEAR(window->LeaderBoard_User_Image->color.a, 1.0f, 1e-3);
  // Back closes the detail first, then the window (with the fade), back to the menu.
  h->PressBack();
  EXPECT_FALSE(window->Detail_Shown());
  EXPECT_TRUE(TLeaderBoard_Window::Is_Active());
  h->PressBack();
  ASSERT_TRUE(Until([&] { return !TLeaderBoard_Window::Is_Active() && !h->IsActive("Fader_Image"); }));
  EXPECT_TRUE(TLevels_Window::Is_Active());
}

// Switches to the win ranking, checks its detail, and then checks that closing the window loses
// neither the chosen page nor its rows.
TEST_F(Rankings, TheWinRankingRebuildsAndTheDetailShowsWinsOnly) {
  Open();
  ASSERT_TRUE(h->Tap("Win_Button"));
  auto* window = TLeaderBoard_Window::Instance();
  EXPECT_EQ(window->Page_Type(), TPage_Type::Win_Page);
  EXPECT_TRUE(window->Level_Button->Interactable());
  EXPECT_FALSE(window->Win_Button->Interactable());
  ASSERT_TRUE(Until([&] {
    h->Step();
    auto row = TLeaderBoard_Win_Datas::Instance().Get_By_Idx(0);
    // The row can be null until the win ranking has arrived, so the pointer is tested before its
    // flag.
    return row && row->Flag == kRow_Filled && TSend_Cmd::Pending_Count() == 0;
  }));
  window->Show_LeaderBorad_User_Image(TLeaderBoard_Win_Datas::Instance().Get_By_Idx(0).get());
  EXPECT_TRUE(window->Win_Image->Object().ActiveSelf());
  EXPECT_FALSE(window->Level_Image->Object().ActiveSelf());
  EXPECT_FALSE(window->Star_Image->Object().ActiveSelf());
  // The first player's wins as seeded: (2000 - 0) / 2 = 1000.
  EXPECT_EQ(window->Win_Text->GetText(), " x 1000");
  // Closing and opening again keeps the ranking and its rows.
  h->PressBack();
  h->PressBack();
  ASSERT_TRUE(Until([&] { return !TLeaderBoard_Window::Is_Active() && !h->IsActive("Fader_Image"); }));
  Open();
  // The window pointer was taken before closing, so this relies on the same window object being
  // shown again. The row is checked without another wait, which proves it was kept and not fetched
  // anew.
  EXPECT_EQ(window->Page_Type(), TPage_Type::Win_Page);
  EXPECT_EQ(TLeaderBoard_Win_Datas::Instance().Get_By_Idx(0)->Flag, kRow_Filled);
}

// Needs no server or menus: it builds one row of each ranking by hand and looks at the view made
// from it. Both epoch spellings and a missing time must give no date.
TEST(RankingRows, AnEpochTimeShowsNoDate) {
  const struct {
    std::optional<std::string> sent;
    bool shown;
  } cases[] = {
      {"1970-01-01T00:00:00Z", false},  // a player who has never won
      {"1970-01-01 00:00:00", false},
      {"2023-11-14T10:15:00Z", true},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    TLeaderBoard_Win_Data win;
    win.Update_DateTime = c.sent;
    TLeaderBoard_Data level;
    level.Update_DateTime = c.sent;
    const std::string sent = c.sent.value_or("none");
    EXPECT_EQ(Ranking_Row_View(&win).update_time.has_value(), c.shown) << sent;
    EXPECT_EQ(Ranking_Row_View(&level).update_time.has_value(), c.shown) << sent;
    if (c.shown) {
      // A real time reaches the view as the text that was sent, unchanged.
      EXPECT_EQ(Ranking_Row_View(&win).update_time, c.sent);
    }
  }
}

class Challengers : public MenusTest {
 protected:
  // Every seeded player gets a record of level 1, the level clicked at the end, so the argument is
  // the number of possible opponents. Counting starts before the click, so that no play window is
  // missed.
  void Offer(int players) {
    TMenus_Seed seed;
    seed.ranked_players = players;
    seed.record_level = {1};
    Start(seed);
    shown = 0;
    Count_Play_Shows(shown);
    TTitle_Manger::Instance()->OnClick_Level_Button(1);
  }
  // Play windows shown since Offer. It is not reset between plays, so a test's second play waits
  // for 2.
  int shown = 0;
};

TEST_F(Challengers, ThreeOpponentsPopInOneAfterTheOther) {
  Offer(3);
  ASSERT_TRUE(Until([] { return TChallenger_User_Window::Is_Active(); })) << Log_Text();
  auto* window = TChallenger_User_Window::Instance();
  EXPECT_EQ(h->TextOf("Title_Text"), TText_Datas::Instance().Get_Menu_Text(195));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(window->Challenger_User_Image_ary[i]->Object().ActiveSelf(), i < 3) << i;
  // The list grows with its cards: 536 for three against 8 for none in the last test, which comes
  // to 176 a card.
  EXPECT_FLOAT_EQ(window->Challenger_User_Image_ary[0]->Object().Parent()->Rect().Size().y, 536);
  // Card 2 waits half a second before it grows.
  h->StepSeconds(0.3f);
  EXPECT_GT(window->Challenger_User_Image_ary[0]->Object().Rect().scale.y, 0.5f);
  EXPECT_EQ(window->Challenger_User_Image_ary[2]->Object().Rect().scale.y, 0);
  // About 1.8 s in all since the window came up, enough for the last card to reach full size.
  h->StepSeconds(1.5f);
  EXPECT_NEAR(window->Challenger_User_Image_ary[2]->Object().Rect().scale.y, 1, 1e-3);
  auto* card = window->Challenger_User_Image_ary[1];
  EXPECT_EQ(card->Challenger_Button_Text->GetText(), TText_Datas::Instance().Get_Menu_Text(194));
  EXPECT_EQ(card->Level_Text->GetText(), "Lv" + std::to_string(TTitle_Client::Instance().Get_User_Level(card->User()->Id)));

  // The second card's button plays against that player.
  Tap_Object(card->Challenger_Button->Object());
  EXPECT_FALSE(TChallenger_User_Window::Is_Active());
  // The choice is in the play link as soon as the window closes; the play window itself comes
  // later, hence the wait below.
  EXPECT_EQ(TPlay_Link::Instance().Challenger_Id, card->User()->Id);
  ASSERT_TRUE(Until([&] { return shown == 1; })) << Log_Text();
  EXPECT_EQ(TPlay_Link::Instance().Challenger_Flag, 1);
}

// Walks through the values Challenger_Id takes here: 0 after backing out, a player's id for a
// random opponent, -1 for playing alone.
TEST_F(Challengers, RandomAloneAndBack) {
  Offer(2);
  ASSERT_TRUE(Until([] { return TChallenger_User_Window::Is_Active(); }));
  // Back closes the window; the levels are in view again, nothing asked.
  h->PressBack();
  EXPECT_FALSE(TChallenger_User_Window::Is_Active());
  EXPECT_TRUE(TLevels_Window::Is_Active());
  EXPECT_EQ(TPlay_Link::Instance().Challenger_Id, 0);

  TTitle_Manger::Instance()->OnClick_Level_Button(1);
  ASSERT_TRUE(Until([] { return TChallenger_User_Window::Is_Active(); }));
  ASSERT_TRUE(h->Tap("Challenger_Play_Button"));
  const int id = TPlay_Link::Instance().Challenger_Id;
  // The draw is random, so either seeded player is right.
  EXPECT_TRUE(id == ranked_ids[0] || id == ranked_ids[1]) << id;
  ASSERT_TRUE(Until([&] { return shown == 1; }));

  TTitle_Manger::Instance()->OnClick_Level_Button(1);
  ASSERT_TRUE(Until([] { return TChallenger_User_Window::Is_Active(); }));
  ASSERT_TRUE(h->Tap("Single_Play_Button"));
  EXPECT_EQ(TPlay_Link::Instance().Challenger_Id, -1);
  ASSERT_TRUE(Until([&] { return shown == 2; }));
  EXPECT_EQ(TPlay_Link::Instance().Challenger_Flag, 0);
}

TEST_F(Challengers, WithoutOpponentsTheWindowIsEmptyAndChanceDoesNothing) {
  Start();
  // The list is an optional. Emplacing it gives a list that is present but empty, which differs
  // from having no list at all.
  TTitle_Client::Instance().Challenger_User_ary.emplace();
  auto* window = TChallenger_User_Window::Instance();
  ASSERT_NE(window, nullptr);
  window->Show();
  h->Step();
  for (auto* card : window->Challenger_User_Image_ary) EXPECT_FALSE(card->Object().ActiveSelf());
  EXPECT_FLOAT_EQ(window->Challenger_User_Image_ary[0]->Object().Parent()->Rect().Size().y, 8);
  // The tap must land, so the button is there to press even with nobody to draw. The window then
  // stays open and no next game state is set.
  ASSERT_TRUE(h->Tap("Challenger_Play_Button"));
  EXPECT_TRUE(TChallenger_User_Window::Is_Active());
  EXPECT_EQ(TTitle_Manger::Instance()->Next_GameState(), TTitle_Manger::TGameState::None);
}

}  // namespace
