// Playing a level without the menus: log in, the play request for that level alone, the
// level opened, or a message and back when the server's answer cannot be played.
#include "base/message_window.h"
#include "base/text_datas.h"
#include "engine/text.h"
#include "play_fixture.h"

namespace {

class Flow : public PlayFixture {
 public:
  std::string Scene_Name() const override { return "Gameplay_Flow"; }
  // Answers the login, then the play request with this reply, then the title data
  // (the player's ranking row, with the stars so far).
  void Answer(const std::string& play_reply) {
    ASSERT_GE(poster->posts.size(), 1u);
    EXPECT_EQ(Sent_Jobs()[0], "TReq_Login");
    poster->Complete(0, 200, Body("TClient_Service", "TRet_Login", R"({"Session_Id":"S-1","User_Data":{"Id":5},"Hints":12})"));
    h->Step(2);
    ASSERT_EQ(poster->posts.size(), 3u);
    EXPECT_EQ(Sent_Jobs()[1], "TReq_Play_Game");
    EXPECT_EQ(Sent_Jobs()[2], "TReq_Title_Data");
    // A plain game: no challenger is asked for.
    EXPECT_NE(Sent_Cmd(1).find(R"("Challenger_Id":-1)"), std::string::npos) << Sent_Cmd(1);
    poster->Complete(1, 200, Body("TTitle_Service", "TRet_Play_Game", play_reply));
    h->Step(2);
    poster->Complete(2, 200, Body("TTitle_Service", "TRet_Title_Data",
                                  R"({"Total_LeaderBoard_User_Count":4,"Owner_LeaderBoard_User_Data":)"
                                  R"({"Idx":2,"Star":40,"Level":6},"Level_Page_Data_ary":[],"Total_Level_Count":20})"));
    h->Step(2);
  }
};

TEST_F(Flow, APlayableLevelOpensThePlayWindow) {
  // In the raw string \r\n stays as typed and becomes a line break only when the JSON is parsed,
  // giving the ini its two lines. The numbers are x,y pairs: (2,2) (3,2) (4,4) (5,4).
  Answer(R"({"Cmd_State":2,"Level":7,"Data":"[Data]\r\nPa_ary=2,2,3,2,4,4,5,4\r\n"})");
  ASSERT_TRUE(TPlay_Game_Window::Is_Active());
  EXPECT_EQ(window->Level, 7);
  EXPECT_EQ(window->Challenger_Flag, 0);
  ASSERT_TRUE(Run_Until([&] { return window->IsNext(TGameState::Wait_Input); }, 200));
  // Four cells make two pairs.
  EXPECT_EQ(window->Piece_Count(), 2);
  // The 12 comes from the login's answer, not from the level.
  EXPECT_EQ(h->TextOf("Hints_Button_Text"), "12");
}

struct BadCase {
  const char* name;
  const char* reply;
};

class FlowRefused : public Flow, public ::testing::WithParamInterface<BadCase> {};

// No menu lies behind the play window in this scene, so going back asks the engine to quit.
TEST_P(FlowRefused, ShowsAMessageAndGoesBack) {
  Answer(GetParam().reply);
  EXPECT_FALSE(TPlay_Game_Window::Is_Active());
  ASSERT_TRUE(h->IsActive("Message_Window"));
  EXPECT_EQ(h->TextOf("Message_Text"), TText_Datas::Instance().Get_Menu_Text(37));
  EXPECT_TRUE(h->Tap("OK_Button"));
  EXPECT_TRUE(h->GetEngine().QuitRequested());
}

// Only the first case is refused by its Cmd_State; the others carry the 2 of a playable level and
// fail on Data alone. odd_count has three cells, cell_twice an even count but (1,1) twice, and
// off_the_board has x = 12 on a board of columns 0 to 9.
INSTANTIATE_TEST_SUITE_P(
    Table, FlowRefused,
    ::testing::Values(BadCase{"refused", R"({"Cmd_State":0,"Level":7})"},
                      BadCase{"not_a_level", R"({"Cmd_State":2,"Level":7,"Data":"no ini here"})"},
                      BadCase{"odd_count", R"({"Cmd_State":2,"Level":7,"Data":"[Data]\nPa_ary=1,1,2,2,3,3\n"})"},
                      BadCase{"cell_twice", R"({"Cmd_State":2,"Level":7,"Data":"[Data]\nPa_ary=1,1,1,1\n"})"},
                      BadCase{"off_the_board", R"({"Cmd_State":2,"Level":7,"Data":"[Data]\nPa_ary=1,1,12,1\n"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Flow, ALostConnectionShowsItsMessage) {
  // The login itself fails, so no play request is needed; text 1 is shown instead of the 37 of an
  // unplayable level.
  poster->Fail(0);
  h->Step(2);
  ASSERT_TRUE(h->IsActive("Message_Window"));
  EXPECT_EQ(h->TextOf("Message_Text"), TText_Datas::Instance().Get_Menu_Text(1));
}

}  // namespace

namespace {

TEST_F(Flow, TheResultWindowSubmitsAndItsRetryAsksForTheNextPlay) {
  Answer(R"({"Cmd_State":2,"Level":7,"Data":"[Data]\r\nPa_ary=2,2,3,2\r\n"})");
  ASSERT_TRUE(Run_Until([&] { return window->IsNext(TGameState::Wait_Input); }, 200));
  Tap_Cell(2, 2);
  Tap_Cell(3, 2);
  ASSERT_TRUE(Run_Until([&] { return h->IsActive("Star_Score_Window"); }, 300));
  // The card counts on from the player's total as the server holds it.
  EXPECT_EQ(h->TextOf("Old_Stars_Text"), "40");
  ASSERT_EQ(Sent_Jobs().back(), "TReq_Update_LeaderBoard");
  const std::string submit = Sent_Cmd(poster->posts.size() - 1);
  EXPECT_NE(submit.find(R"("Level":7)"), std::string::npos) << submit;
  EXPECT_NE(submit.find(R"("Star":3)"), std::string::npos) << submit;
  EXPECT_NE(submit.find(R"("Game_State":0)"), std::string::npos) << submit;
  // Until the server answers, no button and no place.
  EXPECT_FALSE(h->IsActive("Retry_Button"));
  EXPECT_EQ(h->TextOf("Rank_Image_Text"), "");
  poster->Complete(poster->posts.size() - 1, 200,
                   Body("TTitle_Service", "TRet_Update_LeaderBoard",
                        R"({"Total_LeaderBoard_User_Count":4,"Owner_LeaderBoard_User_Data":{"Idx":1,"Star":43,"Level":7}})"));
  ASSERT_TRUE(Run_Until([&] { return h->IsActive("Retry_Button"); }, 400));
  EXPECT_EQ(h->TextOf("Old_Stars_Text"), "43");  // up to the new total
  EXPECT_NE(h->TextOf("Rank_Image_Text").find(TText_Datas::Format(TText_Datas::Instance().Get_Menu_Text(35), {"4", "2"})),
            std::string::npos);
  ASSERT_TRUE(h->Tap("Retry_Button"));
  EXPECT_EQ(Sent_Jobs().back(), "TReq_Play_Game");
  EXPECT_NE(Sent_Cmd(poster->posts.size() - 1).find(R"("Level":7)"), std::string::npos);
  // The retry's answer opens a fresh board.
  poster->Complete(poster->posts.size() - 1, 200,
                   Body("TTitle_Service", "TRet_Play_Game", R"({"Cmd_State":2,"Level":7,"Data":"[Data]\r\nPa_ary=2,2,3,2,4,4,5,4\r\n"})"));
  h->Step(2);
  ASSERT_TRUE(Run_Until([&] { return window->IsNext(TGameState::Wait_Input); }, 200));
  EXPECT_EQ(window->Piece_Count(), 2);
  EXPECT_FALSE(h->IsActive("Star_Score_Window"));
}

}  // namespace
