/*
 * Feeds JSON replies to the title client and checks what they leave in shared singletons such as
 * the level pages, the levels, the two leaderboards and the play state. Title() delivers a reply
 * under its name and tells whether it was accepted, Queued() lists the ids of the events raised,
 * and Sent_Cmd(i) gives the text of the i-th request posted. Title data comes first where a test
 * needs pages or leaderboard rows, because that reply sets the sizes later replies are checked
 * against. A reply that cannot be used is expected to return false and leave the state as it was.
 */
#include "net/title_client.h"

#include <gtest/gtest.h>

#include "net_fixture.h"

namespace {

using IDs = TEventArgs::IDs;
using quellor::wire::PlayGameState;

class TitleClient : public NetFixture {
 protected:
  // The page list is a parameter so a test can swap it without repeating the rest. Both owner rows
  // carry user Id 42 on purpose: the first test checks that the two leaderboards end up with the
  // same User_Data.
  static std::string Title_Data(const std::string& pages = R"([{"Page":0,"Level_Pass_CC":10},{"Page":1,"Level_Pass_CC":0},{"Page":2,"Level_Pass_CC":5}])") {
    return R"({"Total_LeaderBoard_User_Count":50,"Owner_LeaderBoard_User_Data":{"Idx":7,)"
           R"("User_Data":{"Id":42,"NickName":"Ann"},"Level":30,"Star":80,"Play_Time":1234.5},)"
           R"("Total_LeaderBoard_User_Win_Count":20,"Owner_LeaderBoard_User_Win_Data":{"Idx":3,)"
           R"("User_Data":{"Id":42,"NickName":"Ann"},"Win":9,"Play_Time":99},)"
           R"("Level_Page_Data_ary":)" +
           pages + R"(,"Total_Level_Count":3000,"Title_Memo":"Welcome"})";
  }
  static std::string Challenger(int id, int level, int win, int rank) {
    return R"({"User_Data":{"Id":)" + std::to_string(id) + R"(,"NickName":"P)" + std::to_string(id) +
           R"("},"Level":)" + std::to_string(level) + R"(,"Win":)" + std::to_string(win) +
           R"(,"Rank":)" + std::to_string(rank) + "}";
  }
  // Must stay equal to the Data field in Play() after JSON decoding. Here \r\n are C++ escapes,
  // while in Play()'s raw string they are backslash sequences that the JSON parser turns into line
  // ends.
  static constexpr const char* kLevel_Text = "[Data]\r\nPa_ary=0,0,1,0\r\nUrl=12345\r\nPng=cat\r\n";
  // The challengers text is pasted in unquoted, so a caller can pass a list, "[]" or "null" and
  // get three different JSON values. With a record the game data holds two numbered lines, the
  // last one at 3.25; without it the field is a JSON null.
  static std::string Play(int state, const std::string& challengers, bool with_record = false) {
    return R"({"Cmd_State":)" + std::to_string(state) +
           R"(,"Level":12,"Data":"[Data]\r\nPa_ary=0,0,1,0\r\nUrl=12345\r\nPng=cat\r\n",)"
           R"("Challenger_User_Data_ary":)" +
           challengers + R"(,"Challenger_Game_Data":)" +
           (with_record ? R"("[Data]\r\n0=1,1.5,0,0,1,0\r\n1=6,3.25\r\n")" : "null") + "}";
  }
};

TEST_F(TitleClient, TitleDataFillsPagesLevelsRankingsAndMemo) {
  // Gives the leaderboard an earlier size and a row 1, so that the reply has something old to
  // drop.
  TLeaderBoard_Datas::Instance().Total_CC(5);
  const auto old_row = TLeaderBoard_Datas::Instance().Get_By_Idx(1);
  ASSERT_TRUE(Title("TRet_Title_Data", Title_Data()));
  EXPECT_EQ(Queued(), (std::vector<IDs>{IDs::Ret_Title_Data}));

  const auto& pages = TLevel_Page_Datas::Instance();
  EXPECT_EQ(pages.Total_CC(), 3);
  // The sum over the three default pages: 10 + 0 + 5 = 15.
  EXPECT_EQ(pages.Level_Pass_CC, 15);
  // One more than the Total_Level_Count of 3000 in the reply.
  EXPECT_EQ(TLevel_Datas::Instance().Total_CC(), 3001);

  auto& ranks = TLeaderBoard_Datas::Instance();
  EXPECT_EQ(ranks.Total_CC(), 50);
  EXPECT_TRUE(ranks.Update_Total_CC_Flag);
  // Read the size before the Get_By_Idx(1) below: asking for a row that is not held adds a
  // placeholder, and the count would then be 2.
  EXPECT_EQ(ranks.FDict.size(), 1u) << "old rows dropped, the owner's row created filled";
  EXPECT_NE(ranks.Get_By_Idx(1), old_row);
  ASSERT_TRUE(ranks.Owner_LeaderBoard_User_Data);
  EXPECT_EQ(ranks.Owner_LeaderBoard_User_Data, ranks.Get_By_Idx(7));
  EXPECT_EQ(ranks.Owner_LeaderBoard_User_Data->Flag, kRow_Filled);
  // Exact comparison works because 1234.5 has an exact float form; the other fractional times in
  // these tests (10.5, 7.25, 3.25, 41.5) were picked the same way.
  EXPECT_EQ(ranks.Owner_LeaderBoard_User_Data->Play_Time, 1234.5f);
  auto& wins = TLeaderBoard_Win_Datas::Instance();
  EXPECT_EQ(wins.Total_CC(), 20);
  ASSERT_TRUE(wins.Owner_LeaderBoard_User_Data);
  EXPECT_EQ(wins.Owner_LeaderBoard_User_Data->Win, 9);
  EXPECT_EQ(wins.Owner_LeaderBoard_User_Data->User_Data, ranks.Owner_LeaderBoard_User_Data->User_Data);
  EXPECT_EQ(TTitle_Client::Instance().Title_Memo, "Welcome");
  EXPECT_TRUE(Log_Contains("LeaderBoard Total_CC=50 Owner=Idx=7"));
  EXPECT_TRUE(Log_Contains("LeaderBoard_Win Total_CC=20 Owner=Idx=3"));
}

TEST_F(TitleClient, UnusableTitleData) {
  // In order: no page list at all, a null page list, a level count of two billion, and a page
  // number given as text instead of a number.
  const std::string rows[] = {
      R"({"Total_Level_Count":10})",
      R"({"Level_Page_Data_ary":null})",
      R"({"Level_Page_Data_ary":[],"Total_Level_Count":2000000000})",
      R"({"Level_Page_Data_ary":[{"Page":"0"}]})",
  };
  for (const auto& row : rows) {
    EXPECT_FALSE(Title("TRet_Title_Data", row)) << row;
  }
  EXPECT_TRUE(Queued().empty());
  // The huge count has to be turned down before any level is created, so the total is still 0
  // after the whole loop.
  EXPECT_EQ(TLevel_Datas::Instance().Total_CC(), 0);
}

TEST_F(TitleClient, EachPageIsAskedForOncePerTitleData) {
  ASSERT_TRUE(Title("TRet_Title_Data", Title_Data()));
  auto& title = TTitle_Client::Instance();
  // The return value reads the other way round from what one might expect: false means a request
  // was posted and the page is still to come, true means there is nothing to send. The second call
  // therefore returns true and adds no post.
  EXPECT_FALSE(title.Req_Level_Page_Data(1));
  EXPECT_TRUE(title.Req_Level_Page_Data(1));
  ASSERT_EQ(poster->posts.size(), 1u);
  EXPECT_EQ(Sent_Cmd(0), R"({"Page":1,"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Level_Page_Data"})");
  EXPECT_TRUE(title.Req_Level_Page_Data(3)) << "a page the list does not hold sends nothing";
  EXPECT_EQ(poster->posts.size(), 1u);

  // Req_Title_Data empties the page list at once, before the reply is in, and the marks of which
  // pages were asked for go with it. That is why page 1 can be requested again after the next
  // title data.
  title.Req_Title_Data();
  EXPECT_EQ(TLevel_Page_Datas::Instance().Total_CC(), 0) << "emptied before the request";
  EXPECT_EQ(Sent_Cmd(1), R"({"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Title_Data"})");
  ASSERT_TRUE(Title("TRet_Title_Data", Title_Data()));
  EXPECT_FALSE(title.Req_Level_Page_Data(1)) << "asked for again after new title data";
  // Page 1, the title data, then page 1 again.
  EXPECT_EQ(poster->posts.size(), 3u);
}

TEST_F(TitleClient, LevelPageReplyUpdatesItsLevels) {
  ASSERT_TRUE(Title("TRet_Title_Data", Title_Data()));
  // Page 1 starts at level 1001, so entry 0 of these arrays belongs to level 1001 and entry 1 to
  // level 1002.
  ASSERT_TRUE(Title("TRet_Level_Page_Data",
                    R"({"Page":1,"Unlocked_ary":[1,1,0],"Star_ary":[3,2,0],"Play_Time_ary":[10.5,20,0],)"
                    R"("Winner_ary":[1,0,0]})"));
  const auto& levels = TLevel_Datas::Instance();
  EXPECT_EQ(levels.Get_Level_Data(1001)->Star, 3);
  EXPECT_EQ(levels.Get_Level_Data(1001)->Play_Time, 10.5f);
  EXPECT_EQ(levels.Get_Level_Data(1001)->Winner, 1);
  EXPECT_EQ(levels.Get_Level_Data(1002)->Unlocked, 1);
  EXPECT_EQ(levels.Get_Level_Data(1002)->Star, 2);
  // Level 1 lies on page 0, which this reply does not cover.
  EXPECT_EQ(levels.Get_Level_Data(1)->Star, 0);
  EXPECT_EQ(Queued(), (std::vector<IDs>{IDs::Ret_Title_Data, IDs::Ret_Level_Page_Data}));

  // The arrays run in parallel and must have equal lengths. Two unlocked flags with one star count
  // are refused, and so is one array without its partners below; with no arrays at all the lengths
  // agree at zero and the reply passes.
  EXPECT_FALSE(Title("TRet_Level_Page_Data", R"({"Page":1,"Unlocked_ary":[1,1],"Star_ary":[3],)"
                                             R"("Play_Time_ary":[1,2],"Winner_ary":[0,0]})"));
  EXPECT_FALSE(Title("TRet_Level_Page_Data", R"({"Page":1,"Unlocked_ary":[1]})"));
  EXPECT_TRUE(Title("TRet_Level_Page_Data", R"({"Page":1})")) << "no levels, nothing to update";
}

TEST_F(TitleClient, RankingRowsArriveOneByOne) {
  ASSERT_TRUE(Title("TRet_Title_Data", Title_Data()));
  // Drops the title data event so that the two row events below sit at queue positions 0 and 1.
  TEventArgs::Reset();
  auto& title = TTitle_Client::Instance();
  title.Req_LeaderBoard_Data(4);
  title.Req_LeaderBoard_Data1(2);
  EXPECT_EQ(Sent_Cmd(0), R"({"Idx":4,"Cmd_Id":"TTitle_Service","Job_Id":"TReq_LeaderBoard_Data"})");
  EXPECT_EQ(Sent_Cmd(1), R"({"Idx":2,"Cmd_Id":"TTitle_Service","Job_Id":"TReq_LeaderBoard_Data1"})");

  // Fetching row 4 creates it before its data is there. The reply must fill this same object
  // rather than replace it, so that code already holding the row sees the values arrive.
  const auto placeholder = TLeaderBoard_Datas::Instance().Get_By_Idx(4);
  placeholder->Flag = kRow_Pending;
  // The outer Idx of 0 differs from the inner one on purpose: the row filled and the Idx in the
  // event both come from Rank_Data, which says 4.
  ASSERT_TRUE(Title("TRet_LeaderBoard_Data",
                    R"({"Idx":0,"Rank_Data":{"Idx":4,"User_Data":{"Id":8},"Level":5,"Star":9,"Play_Time":7.25}})"));
  EXPECT_EQ(placeholder->Flag, kRow_Filled);
  EXPECT_EQ(placeholder->Star, 9);
  ASSERT_TRUE(Title("TRet_LeaderBoard_Data1",
                    R"({"Rank_Data":{"Idx":2,"User_Data":{"Id":8},"Win":4,"Play_Time":7.25}})"));
  EXPECT_EQ(TLeaderBoard_Win_Datas::Instance().Get_By_Idx(2)->Win, 4);
  ASSERT_EQ(TEventArgs::EventQueue().size(), 2u);
  EXPECT_EQ(TEventArgs::EventQueue()[0].ID, IDs::Ret_LeaderBoard_Data);
  EXPECT_EQ(TEventArgs::EventQueue()[0].Get<int>("Idx"), 4);
  EXPECT_EQ(TEventArgs::EventQueue()[1].ID, IDs::Ret_LeaderBoard_Data1);
  EXPECT_EQ(TEventArgs::EventQueue()[1].Get<int>("Idx"), 2);

  EXPECT_FALSE(Title("TRet_LeaderBoard_Data", R"({"Idx":4})"));
  // With a total of 50 the valid indexes are 0 to 49, so 50 is the first one refused.
  EXPECT_FALSE(Title("TRet_LeaderBoard_Data", R"({"Rank_Data":{"Idx":50}})")) << "outside the total";
  EXPECT_FALSE(Title("TRet_LeaderBoard_Data1", R"({"Rank_Data":{"Idx":-1}})"));
  EXPECT_FALSE(Title("TRet_LeaderBoard_Data1", R"({"Rank_Data":null})"));
}

TEST_F(TitleClient, ResultSubmissionAndItsReply) {
  // The record holds real line ends. The posted JSON shows them escaped, while the log check below
  // looks for them unescaped.
  TTitle_Client::Instance().Req_Update_LeaderBoard(12, 3, 41.5f, "[Data]\r\n0=6,41.5\r\n", 1);
  EXPECT_EQ(Sent_Cmd(0),
            R"({"Level":12,"Star":3,"Play_Time":41.5,"Game_Data":"[Data]\r\n0=6,41.5\r\n","Game_State":1,)"
            R"("Cmd_Id":"TTitle_Service","Job_Id":"TReq_Update_LeaderBoard"})");
  EXPECT_TRUE(Log_Contains("[Data]\r\n0=6,41.5\r\n"));
  ASSERT_TRUE(Title("TRet_Update_LeaderBoard",
                    R"({"Total_LeaderBoard_User_Count":51,"Owner_LeaderBoard_User_Data":{"Idx":6,)"
                    R"("User_Data":{"Id":42}},"Total_LeaderBoard_User_Win_Count":21})"));
  EXPECT_EQ(Queued(), (std::vector<IDs>{IDs::Ret_Update_LeaderBoard}));
  EXPECT_EQ(TLeaderBoard_Datas::Instance().Total_CC(), 51);
  EXPECT_EQ(TLeaderBoard_Datas::Instance().Owner_LeaderBoard_User_Data->Idx, 6);
  EXPECT_EQ(TLeaderBoard_Win_Datas::Instance().Total_CC(), 21);
  // The reply has no owner row for the win list, so the owner there is null although the new total
  // of 21 is taken over.
  EXPECT_EQ(TLeaderBoard_Win_Datas::Instance().Owner_LeaderBoard_User_Data, nullptr);
}

TEST_F(TitleClient, HintsAndItems) {
  auto& title = TTitle_Client::Instance();
  title.Req_Use_Hint(5);
  title.Req_Buy_Item("Free_Hints", 7);
  EXPECT_EQ(Sent_Cmd(0), R"({"Use_Hint":5,"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Use_Hint"})");
  // The 7 given to Req_Buy_Item does not show up in the posted text; the test pins Item_No at 0.
  EXPECT_EQ(Sent_Cmd(1),
            R"({"Item_Type":"Free_Hints","Item_No":0,"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Buy_Item"})");

  ASSERT_TRUE(Title("TRet_Use_Hint", R"({"Hints":95})"));
  EXPECT_EQ(TUsers::Instance().Hints, 95);

  // Starts with ads removed and a time far beyond the 1000 in the reply, so each change below can
  // only come from the reply.
  glue->Remove_AD_Flag0 = true;
  glue->Remove_AD_Time = 4102444800LL;
  glue->Remove_AD_Day = 9;
  ASSERT_TRUE(Title("TRet_Buy_Item", R"({"Item_Type":"Free_Hints","Item_No_ary":[0],"Remove_AD_Flag":0,)"
                                     R"("Remove_AD_Time":1000,"Hints":105,"Select_Item_No":0})"));
  EXPECT_FALSE(glue->Remove_AD_Flag0);
  EXPECT_EQ(glue->Remove_AD_Time, 1000) << "a past time: ads are back on";
  // The reply has no field for the days, hence the 9 set above must survive.
  EXPECT_EQ(glue->Remove_AD_Day, 9) << "days are left alone";
  EXPECT_EQ(TUsers::Instance().Hints, 105);
  ASSERT_EQ(TEventArgs::EventQueue().size(), 2u);
  EXPECT_EQ(TEventArgs::EventQueue()[1].ID, IDs::Ret_Buy_Item);
  EXPECT_EQ(TEventArgs::EventQueue()[1].Get<std::string>("Item_Type"), "Free_Hints");
}

TEST_F(TitleClient, PlayAgainstTheFirstOfSeveralChallengers) {
  TTitle_Client::Instance().Req_Play_Game(12, 0);
  EXPECT_EQ(Sent_Cmd(0), R"({"Level":12,"Challenger_Id":0,"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Play_Game"})");
  // State 3 plays against one opponent, so of the three challengers sent only the first, Id 7, is
  // kept.
  ASSERT_TRUE(Title("TRet_Play_Game", Play(3, "[" + Challenger(7, 30, 4, 2) + "," + Challenger(8, 1, 1, 1) +
                                                  "," + Challenger(9, 1, 1, 1) + "]",
                                              true)));
  EXPECT_EQ(Queued(), (std::vector<IDs>{IDs::Ret_Play_Game}));
  auto& title = TTitle_Client::Instance();
  EXPECT_EQ(title.Play_Game_Cmd_State, PlayGameState::AgainstChallenger);
  ASSERT_TRUE(title.Challenger_User_ary);
  ASSERT_EQ(title.Challenger_User_ary->size(), 1u);
  const auto opponent = (*title.Challenger_User_ary)[0];
  EXPECT_EQ(opponent->Id, 7);
  EXPECT_EQ(TZuvo_Data::Instance0().User, opponent);
  ASSERT_EQ(TZuvo_Data::Instance0().Zuvo_Cmd_List().size(), 2u);
  EXPECT_EQ(TZuvo_Data::Instance0().Complete_Time(), 3.25f);
  // The four numbers in Pa_ary=0,0,1,0 make two entries.
  EXPECT_EQ(TZuvo::Instance().Pa_ary.size(), 2u);
  EXPECT_EQ(TZuvo::Instance().Png_Url, "1234512/cat.png");
  EXPECT_EQ(glue->Play_Level, 12);
  EXPECT_EQ(glue->Play_Level_Data, kLevel_Text);
  EXPECT_EQ(title.Get_User_Level(7), 30);
  EXPECT_EQ(title.Get_User_Win(7), 4);
  EXPECT_EQ(title.Get_User_Rank(7), 2);
  // A user without stored values answers 0 instead of failing.
  EXPECT_EQ(title.Get_User_Rank(8), 0) << "only the opponent is stored";
}

TEST_F(TitleClient, ChooseAmongCandidates) {
  auto& title = TTitle_Client::Instance();
  ASSERT_TRUE(Title("TRet_Play_Game", Play(1, "[" + Challenger(7, 30, 4, 2) + "," + Challenger(8, 5, 6, 7) + "]")));
  EXPECT_EQ(title.Play_Game_Cmd_State, PlayGameState::ChooseChallenger);
  ASSERT_TRUE(title.Challenger_User_ary);
  ASSERT_EQ(title.Challenger_User_ary->size(), 2u);
  EXPECT_EQ((*title.Challenger_User_ary)[1]->Id, 8);
  EXPECT_EQ(title.Get_User_Rank(8), 7);
  // The reply does carry level data, but in this state it is left alone until an opponent has been
  // chosen.
  EXPECT_TRUE(TZuvo::Instance().Pa_ary.empty()) << "the level is not decoded";

  ASSERT_TRUE(Title("TRet_Play_Game", Play(1, "[" + Challenger(8, 5, 6, 70) + "]")));
  EXPECT_EQ(title.Get_User_Rank(8), 70) << "a second value replaces the first";

  // An empty list is still a list: the pointer is set and the state stays at choosing, unlike the
  // null list in the next test, which clears the pointer.
  ASSERT_TRUE(Title("TRet_Play_Game", Play(1, "[]")));
  ASSERT_TRUE(title.Challenger_User_ary);
  EXPECT_TRUE(title.Challenger_User_ary->empty());
  EXPECT_EQ(title.Play_Game_Cmd_State, PlayGameState::ChooseChallenger);
}

TEST_F(TitleClient, AloneWonAndRefusedPlays) {
  auto& title = TTitle_Client::Instance();
  // Leaves a challenger list behind, so the null lists that follow have something to clear.
  ASSERT_TRUE(Title("TRet_Play_Game", Play(1, "[" + Challenger(7, 1, 1, 1) + "]")));
  for (const int state : {PlayGameState::Alone, PlayGameState::CountedAsWon}) {
    // Cleared on each pass so that a size of 2 proves this very reply decoded the level.
    TZuvo::Instance().Pa_ary.clear();
    ASSERT_TRUE(Title("TRet_Play_Game", Play(state, "null")));
    EXPECT_EQ(title.Play_Game_Cmd_State, state);
    EXPECT_FALSE(title.Challenger_User_ary);
    EXPECT_EQ(TZuvo::Instance().Pa_ary.size(), 2u);
  }
  // Values outside the known states all end as Refused. Title() still returns true, because the
  // message itself was readable.
  for (const int state : {0, 5, -1}) {
    TZuvo::Instance().Pa_ary.clear();
    ASSERT_TRUE(Title("TRet_Play_Game", Play(state, "null"))) << "a refusal is not a link failure";
    EXPECT_EQ(title.Play_Game_Cmd_State, PlayGameState::Refused);
    EXPECT_TRUE(TZuvo::Instance().Pa_ary.empty());
  }
  // One reply with a challenger, two plays and three refusals: 1 + 2 + 3 = 6 events.
  EXPECT_EQ(Queued().size(), 6u);
}

TEST_F(TitleClient, PlayRepliesItCannotUse) {
  auto& title = TTitle_Client::Instance();
  // A known state set beforehand shows whether a failed reply overwrites it.
  title.Play_Game_Cmd_State = PlayGameState::Alone;
  // State 3 needs an opponent, so an empty list, a null list and an entry without User_Data all
  // fail. Such an entry also fails in state 1, and so does a Cmd_State sent as text.
  const std::string rows[] = {
      Play(3, "[]", true),
      Play(3, "null", true),
      Play(3, R"([{"Level":1}])", true),
      Play(1, R"([{"Level":1}])"),
      R"({"Cmd_State":"2"})",
  };
  for (const auto& row : rows) EXPECT_FALSE(Title("TRet_Play_Game", row)) << row;
  EXPECT_EQ(title.Play_Game_Cmd_State, PlayGameState::Alone);
  // The level number is still 0, so a reply must be checked in full before any part of it is
  // applied.
  EXPECT_EQ(glue->Play_Level, 0);
  EXPECT_TRUE(Queued().empty());
}

}  // namespace
