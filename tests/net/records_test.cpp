/*
 * Checks the in-memory stores that server replies are decoded into: players, ranking rows, levels
 * and level pages. The tests reach the stores through Instance() and feed them command structs or
 * plain vectors directly, so no request or poster takes part. The stores are shared between tests,
 * and the expected counts hold only when a test begins with them empty. Rankings and levels need a
 * total first, because it fixes which indexes can be asked for.
 */
#include <gtest/gtest.h>

#include <climits>

#include "net/leaderboard_datas.h"
#include "net/level_datas.h"
#include "net/user.h"
#include "net/wire/title_cmds.h"

namespace {

class Records : public ::testing::Test {
 protected:
  static TCmd_User_Data User(int id, const char* nick) {
    TCmd_User_Data data;
    data.Id = id;
    data.NickName = nick;
    data.Image_Url = "http://127.0.0.1/p.png";
    data.Country = "tw";
    return data;
  }
};

// The owner is held apart from FItems, so looking up its id 1000 finds nothing. Its nickname is
// unset, while its image address is set but empty.
TEST_F(Records, OwnerIsAPlaceholderBeforeLogin) {
  const auto& users = TUsers::Instance();
  ASSERT_TRUE(users.Owner);
  EXPECT_EQ(users.Owner->Id, 1000);
  EXPECT_FALSE(users.Owner->NickName);
  EXPECT_EQ(users.Owner->Image_Url, "");
  EXPECT_TRUE(users.FItems.empty());
  EXPECT_EQ(users.Get(1000), nullptr);
}

TEST_F(Records, DecodingAPlayerTwiceKeepsOneObjectWithTheSecondValues) {
  auto& users = TUsers::Instance();
  const auto first = users.Decode_Data(User(5, "Ann"));
  TCmd_User_Data again;
  again.Id = 5;
  again.OS = "iOS";
  const auto second = users.Decode_Data(again);
  // Identity matters here, not just equal values: ranking rows point at the stored player, so a
  // later decode has to change that same object.
  EXPECT_EQ(first, second);
  EXPECT_FALSE(second->NickName) << "a missing value overwrites with none";
  EXPECT_FALSE(second->Image_Url);
  EXPECT_EQ(second->OS, "iOS");
  EXPECT_EQ(users.FItems.size(), 1u);
  EXPECT_EQ(users.Decode_Data(std::optional<TCmd_User_Data>{}), nullptr);
  EXPECT_EQ(users.FItems.size(), 1u);
  users.Add(9);
  // Player 5 is already listed, so this adds nothing; 9 stays second, in order of arrival.
  users.Add(5);
  ASSERT_EQ(users.FItems.size(), 2u);
  EXPECT_EQ(users.FItems[1]->Id, 9);
}

TEST_F(Records, RankingRowsAreLazyPlaceholders) {
  auto& ranks = TLeaderBoard_Datas::Instance();
  ranks.Total_CC(3);
  EXPECT_TRUE(ranks.Update_Total_CC_Flag);
  // A total of 3 allows indexes 0 to 2. Both neighbours of that range give null instead of a new
  // row.
  EXPECT_EQ(ranks.Get_By_Idx(3), nullptr);
  EXPECT_EQ(ranks.Get_By_Idx(-1), nullptr);
  const auto last = ranks.Get_By_Idx(2);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->Idx, 2);
  EXPECT_EQ(last->Flag, kRow_Placeholder);
  EXPECT_EQ(ranks.Get_By_Idx(2), last);

  // Lowered by hand, so that the check below proves Total_CC raised it again.
  ranks.Update_Total_CC_Flag = false;
  ranks.Total_CC(3);
  EXPECT_TRUE(ranks.Update_Total_CC_Flag) << "the same total still starts over";
  EXPECT_TRUE(ranks.FDict.empty());
  // The old rows were dropped, so index 2 now yields a new object. A row pointer kept from before
  // a new total is no longer the stored row.
  EXPECT_NE(ranks.Get_By_Idx(2), last);
}

TEST_F(Records, RankingRowDecodeFillsTheSameRowObject) {
  auto& ranks = TLeaderBoard_Datas::Instance();
  ranks.Total_CC(10);
  const auto placeholder = ranks.Get_By_Idx(4);
  placeholder->Flag = kRow_Pending;
  TCmd_Rank cmd;
  cmd.Idx = 4;
  cmd.User_Data = User(77, "Cy");
  cmd.Level = 12;
  cmd.Star = 30;
  cmd.Play_Time = 99.5f;
  cmd.Update_DateTime = "2026-12-01";
  const auto row = ranks.Decode_Data(cmd);
  // Decoding fills the row handed out earlier, so whoever holds the placeholder sees the values
  // arrive.
  EXPECT_EQ(row, placeholder);
  EXPECT_EQ(row->Flag, kRow_Filled);
  // Decoding a row also registers its player, and the row refers to that shared entry.
  EXPECT_EQ(row->User_Data, TUsers::Instance().Get(77));
  EXPECT_EQ(row->Level, 12);
  EXPECT_EQ(row->Star, 30);
  EXPECT_EQ(row->Play_Time, 99.5f);
  EXPECT_EQ(row->Update_DateTime, "2026-12-01");

  cmd.Idx = 10;
  EXPECT_EQ(ranks.Decode_Data(cmd), nullptr) << "out of range is not stored";
  EXPECT_EQ(ranks.FDict.count(10), 0u);
  EXPECT_EQ(ranks.Decode_Data(std::optional<TCmd_Rank>{}), nullptr);

  auto& wins = TLeaderBoard_Win_Datas::Instance();
  wins.Total_CC(1);
  TCmd_Rank_Win win;
  win.Win = 8;
  win.User_Data = User(77, "Cy2");
  const auto win_row = wins.Decode_Data(win);
  ASSERT_TRUE(win_row);
  EXPECT_EQ(win_row->Win, 8);
  EXPECT_EQ(win_row->User_Data, row->User_Data);
  // Both rankings share player 77, so the name decoded with the win row shows through the first
  // ranking's row too.
  EXPECT_EQ(row->User_Data->NickName, "Cy2");
}

TEST_F(Records, LevelListGrowsAndNeverShrinks) {
  auto& levels = TLevel_Datas::Instance();
  EXPECT_EQ(levels.Get_Level_Data(0), nullptr);
  ASSERT_TRUE(levels.Total_CC(3000));
  // Level 0 counts as well, so a total of 3000 makes 3001 entries.
  EXPECT_EQ(levels.Total_CC(), 3001);
  EXPECT_EQ(levels.Get_Level_Data(0)->Level, 0);
  EXPECT_EQ(levels.Get_Level_Data(3000)->Level, 3000);
  EXPECT_EQ(levels.Get_Level_Data(3001), nullptr);
  EXPECT_EQ(levels.Get_Level_Data(-1), nullptr);
  const auto kept = levels.Get_Level_Data(2500);
  ASSERT_TRUE(levels.Total_CC(2500));
  EXPECT_EQ(levels.Total_CC(), 3001);
  EXPECT_EQ(levels.Get_Level_Data(2500), kept);
  // INT_MAX levels plus level 0 would not fit an int, so the total is refused and the list stays
  // as it was.
  EXPECT_FALSE(levels.Total_CC(INT_MAX));
  EXPECT_EQ(levels.Total_CC(), 3001);
}

TEST_F(Records, LevelPageProgressLandsOnItsLevels) {
  auto& levels = TLevel_Datas::Instance();
  levels.Total_CC(3000);
  const std::vector<int> unlocked(1000, 1), stars(1000, 3), winners(1000, 1);
  const std::vector<float> times(1000, 12.5f);
  // Entry i of page p belongs to level p * 1000 + i + 1. Page 2 therefore covers 2001 (i = 0) to
  // 3000 (i = 999), and level 2000 is still part of page 1.
  ASSERT_TRUE(levels.Decode(2, unlocked, stars, times, winners));
  EXPECT_EQ(levels.Get_Level_Data(2000)->Unlocked, 0);
  EXPECT_EQ(levels.Get_Level_Data(2001)->Unlocked, 1);
  EXPECT_EQ(levels.Get_Level_Data(3000)->Star, 3);
  EXPECT_EQ(levels.Get_Level_Data(3000)->Play_Time, 12.5f);
  EXPECT_EQ(levels.Get_Level_Data(3000)->Winner, 1);

  // Level 1 is the first entry of page 0, so none of the next three pages may touch it. Page 3
  // starts at 3001, past the list, and page -1 ends at -1000 + 999 + 1 = 0.
  levels.Get_Level_Data(1)->Star = 0;
  EXPECT_TRUE(levels.Decode(3, unlocked, stars, times, winners)) << "nothing to update";
  EXPECT_TRUE(levels.Decode(INT_MAX, unlocked, stars, times, winners));
  EXPECT_TRUE(levels.Decode(-1, unlocked, stars, times, winners));
  EXPECT_EQ(levels.Get_Level_Data(1)->Star, 0) << "page -1 reaches level 0 only";
  EXPECT_EQ(levels.Get_Level_Data(0)->Star, 3);

  const std::vector<int> short_stars(999, 1);
  levels.Get_Level_Data(2001)->Star = 2;
  // One list is an entry short, so the whole page is refused before anything is written; a partial
  // update would have turned the 2 into a 1.
  EXPECT_FALSE(levels.Decode(2, unlocked, short_stars, times, winners));
  EXPECT_EQ(levels.Get_Level_Data(2001)->Star, 2);
}

TEST_F(Records, PageListAndItsPassTotal) {
  auto& pages = TLevel_Page_Datas::Instance();
  pages.Decode({{0, 10}, {1, 0}, {2, 5}});
  EXPECT_EQ(pages.Total_CC(), 3);
  EXPECT_EQ(pages.Level_Pass_CC, 15);
  const auto page1 = pages.Get_Level_Page_Data(1);
  ASSERT_TRUE(page1);
  EXPECT_EQ(page1->Page, 1);
  EXPECT_EQ(page1->Level_Pass_CC, 0.0f);
  EXPECT_FALSE(page1->Update_Flag);
  EXPECT_EQ(pages.Get_Level_Page_Data(3), nullptr);
  pages.Clear();
  EXPECT_EQ(pages.Total_CC(), 0);
  // Clearing removes the pages but leaves the pass total at 10 + 0 + 5 = 15 until the next decode.
  EXPECT_EQ(pages.Level_Pass_CC, 15);
  pages.Decode({{0, INT_MAX}, {1, INT_MAX}});
  // The sum stops at INT_MAX instead of overflowing.
  EXPECT_EQ(pages.Level_Pass_CC, INT_MAX);
}

}  // namespace
