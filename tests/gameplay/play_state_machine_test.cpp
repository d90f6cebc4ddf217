// The play window's state machine as a table: from a board waiting for taps, what a
// player does, the states the window passes through, what it asks of the server, and
// what the board shows afterwards.
#include <functional>

#include "base/helper_settings.h"
#include "base/message_window.h"
#include "base/text_datas.h"
#include "engine/ad_service.h"
#include "engine/button.h"
#include "gameplay/pa_ptr_image.h"
#include "gameplay/star_score_window.h"
#include "play_fixture.h"

namespace {

// Rows of ten, listed row by row, so that every pair stands side by side.
std::vector<TCell> Rows(int rows) {
  std::vector<TCell> cells;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < 10; ++x) cells.push_back({x, y});
  return cells;
}
// Two pairs crossed in the corner: neither can be joined.
const std::vector<TCell> kDeadlock = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};

struct StateCase {
  const char* name;
  std::vector<TCell> cells;
  int hints;
  std::function<void(PlayFixture&)> act;
  std::vector<TGameState> path;  // passed through in this order
  const char* job;               // the command sent, or "" for none
  std::function<void(PlayFixture&)> check;
};

class StateMachine : public PlayFixture, public ::testing::WithParamInterface<int> {};

void Press(PlayFixture& f, const char* button) { ASSERT_TRUE(f.h->Tap(button)) << button; }

const std::vector<StateCase>& Cases() {
  using S = TGameState;
  static const std::vector<StateCase> cases = {
      {"link joins, pairs left: +5 s",
       Rows(4), 0,
       [](PlayFixture& f) {
         f.h->StepSeconds(10);
         f.Tap_Cell(0, 0);
         f.Tap_Cell(1, 0);
       },
       {S::Wait_Input, S::Disp_Zuvo_OK0, S::Disp_Zuvo_OK1, S::Wait_Input}, "",
       [](PlayFixture& f) {
         EXPECT_EQ(f.window->Piece_Count(), 19);
         // 100 s budget, about 10 s played, 5 s given back.
         EXPECT_NEAR(f.window->Star_Time1(), 100 - f.window->Play_Time() + 5, 0.05);
       }},
      {"link fails: -10 s",
       Rows(4), 0,
       [](PlayFixture& f) {
         f.h->StepSeconds(2);
         f.Tap_Cell(0, 0);
         f.Tap_Cell(2, 0);
       },
       {S::Wait_Input, S::Disp_Zuvo_Error0, S::Disp_Zuvo_Error1, S::Wait_Input}, "",
       [](PlayFixture& f) {
         EXPECT_EQ(f.window->Piece_Count(), 20);
         EXPECT_NEAR(f.window->Star_Time1(), 100 - f.window->Play_Time() - 10, 0.05);
         EXPECT_EQ(f.window->Select_A(), nullptr);
       }},
      {"the first tile tapped twice fails",
       Rows(4), 0, [](PlayFixture& f) { f.Tap_Cell(0, 0); f.Tap_Cell(0, 0); },
       {S::Wait_Input, S::Disp_Zuvo_Error0, S::Disp_Zuvo_Error1, S::Wait_Input}, "",
       [](PlayFixture& f) { EXPECT_EQ(f.window->Piece_Count(), 20); }},
      {"board cleared: complete, result submitted",
       {{4, 4}, {5, 4}}, 0, [](PlayFixture& f) { f.Tap_Cell(4, 4); f.Tap_Cell(5, 4); },
       {S::Disp_Zuvo_OK0, S::Disp_Zuvo_OK1, S::Display_Mission_Complete0, S::Display_Mission_Complete1,
        S::Display_Mission_Complete2, S::Display_Star_Score},
       "TReq_Update_LeaderBoard",
       [](PlayFixture& f) {
         EXPECT_FALSE(TPlay_Game_Window::Is_Active());
         EXPECT_TRUE(f.h->IsActive("Star_Score_Window"));
         // The last pair adds no time; the record ends with the completion.
         EXPECT_NEAR(f.window->Star_Time1(), 5 - f.window->Play_Time(), 0.05);
         ASSERT_FALSE(TZuvo_Data::Instance1().Zuvo_Cmd_List().empty());
         EXPECT_EQ(TZuvo_Data::Instance1().Zuvo_Cmd_List().back().Cmd_Type, TCmd_Type::Complete);
       }},
      {"no move left: reshuffled without a tap",
       kDeadlock, 0, [](PlayFixture&) {},
       {S::Disp_Zuvo_NoMore0, S::Disp_Zuvo_NoMore1, S::Disp_Zuvo_NoMore2, S::Disp_Zuvo_NoMore3,
        S::Disp_Zuvo_NoMore4, S::Wait_Input}, "",
       [](PlayFixture& f) {
         EXPECT_TRUE(f.window->Check_Can_Zuvo());
         EXPECT_EQ(f.window->Piece_Count(), 2);
       }},
      {"hint with a point",
       Rows(4), 1, [](PlayFixture& f) { Press(f, "Hints_Button"); },
       {S::Wait_Input, S::Display_Hints0, S::Display_Hints1, S::Wait_Input}, "TReq_Use_Hint",
       [](PlayFixture& f) {
         EXPECT_TRUE(f.h->IsActive("Pa_Ptr_Image (2)"));
         EXPECT_TRUE(f.h->IsActive("Pa_Ptr_Image (3)"));
         EXPECT_NE(f.window->Hint_Pa(), nullptr);
       }},
      {"hint without points asks about a video",
       Rows(4), 0, [](PlayFixture& f) { Press(f, "Hints_Button"); }, {S::Wait_Input}, "",
       [](PlayFixture& f) {
         EXPECT_TRUE(f.h->IsActive("Message_Window"));
         EXPECT_EQ(f.window->GameState(), S::Wait_Input);
       }},
      {"shuffle with 5 points",
       Rows(4), 5, [](PlayFixture& f) { Press(f, "Shuffle_Button"); },
       {S::Wait_Input, S::Display_Shuffle0, S::Disp_Zuvo_NoMore1, S::Disp_Zuvo_NoMore2, S::Disp_Zuvo_NoMore3,
        S::Disp_Zuvo_NoMore4, S::Wait_Input},
       "TReq_Use_Hint", [](PlayFixture& f) { EXPECT_EQ(f.window->Piece_Count(), 20); }},
      {"shuffle with 4 points asks about a video",
       Rows(4), 4, [](PlayFixture& f) { Press(f, "Shuffle_Button"); }, {S::Wait_Input}, "",
       [](PlayFixture& f) { EXPECT_TRUE(f.h->IsActive("Message_Window")); }},
      {"bomber with 10 points blows three pairs",
       Rows(4), 10, [](PlayFixture& f) { Press(f, "Bomber_Button"); },
       {S::Wait_Input, S::Display_Bomber0, S::Display_Bomber1, S::Disp_Zuvo_OK1, S::Wait_Input}, "TReq_Use_Hint",
       [](PlayFixture& f) {
         EXPECT_EQ(f.window->Piece_Count(), 17);
         int zuvo = 0;
         for (const auto& cmd : TZuvo_Data::Instance1().Zuvo_Cmd_List()) zuvo += cmd.Cmd_Type == TCmd_Type::Zuvo;
         EXPECT_EQ(zuvo, 3);
       }},
      {"bomber with 9 points asks about a video",
       Rows(4), 9, [](PlayFixture& f) { Press(f, "Bomber_Button"); }, {S::Wait_Input}, "",
       [](PlayFixture& f) { EXPECT_TRUE(f.h->IsActive("Message_Window")); }},
  };
  return cases;
}

TEST_P(StateMachine, Path) {
  const StateCase& c = Cases()[static_cast<size_t>(GetParam())];
  SCOPED_TRACE(c.name);
  Start(6, c.cells, c.hints);
  const size_t before = states.size();
  c.act(*this);
  // Until the window waits for taps again (or has handed over), at most 10 s.
  Run_Until([&] { return !TPlay_Game_Window::Is_Active() || (window->IsNext(TGameState::Wait_Input) && states.size() > before); },
            300);
  h->StepSeconds(0.5f);
  Note_State();
  EXPECT_TRUE(Passes_Through(states, c.path)) << Names(states);
  const auto jobs = Sent_Jobs();
  if (*c.job) {
    EXPECT_NE(std::find(jobs.begin(), jobs.end(), c.job), jobs.end());
  } else {
    EXPECT_EQ(std::count(jobs.begin(), jobs.end(), "TReq_Use_Hint"), 0);
  }
  c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(Table, StateMachine, ::testing::Range(0, 11));

TEST_F(PlayFixture, TapsDuringAPendingStateAreIgnored) {
  Start(6, Rows(2));
  Tap_Cell(0, 0);
  Tap_Cell(2, 0);  // a failed link: 0.25 s pending
  ASSERT_EQ(window->GameState(), TGameState::Disp_Zuvo_Error0);
  Tap_Cell(4, 0);
  EXPECT_EQ(window->Select_A(), window->Pa_At(0, 0));
  EXPECT_NE(window->Select_B(), window->Pa_At(4, 0));
}

TEST_F(PlayFixture, IntroLastsAboutThreeSecondsAndTheClockWaits) {
  TZuvo::Instance().Pa_ary = Rows(2);
  window->Level = 6;
  window->Show();
  int frames = 0;
  Run_Until([&] { ++frames; return window->IsNext(TGameState::Wait_Input); }, 300);
  EXPECT_NEAR(frames / 30.0, 3.0, 0.2);
  EXPECT_TRUE(Passes_Through(states, {TGameState::Start_Game, TGameState::Display_Level, TGameState::Display_Ready,
                                      TGameState::Display_Go, TGameState::Display_Go1, TGameState::Wait_Input}))
      << Names(states);
  // The clock starts in the frame that enters Wait_Input, not before.
  EXPECT_LE(window->Play_Time(), 1.0f / 30 + 1e-6f);
  EXPECT_EQ(window->Star(), 3);
}

TEST_F(PlayFixture, TheClockStandsWhileAQuestionIsOnTopAndRunsUnderTheInfoLine) {
  Start(6, Rows(2), 0);
  h->StepSeconds(1);
  const float before = window->Play_Time();
  EXPECT_GT(before, 0.9f);
  ASSERT_TRUE(h->Tap("Hints_Button"));  // no points: the question opens
  ASSERT_TRUE(h->IsActive("Message_Window"));
  h->StepSeconds(2);
  EXPECT_NEAR(window->Play_Time(), before, 0.05f);
  ASSERT_TRUE(h->Tap("Cancel_Button"));
  h->StepSeconds(1);
  EXPECT_NEAR(window->Play_Time(), before + 1, 0.1f);
}

}  // namespace

namespace {

void Key(PlayFixture& f, engine::Key key) {
  f.h->GetEngine().Input().QueueKeyDown(key);
  f.h->GetEngine().Input().QueueKeyUp(key);
  f.h->Step();
  f.Note_State();
}

TEST_F(PlayFixture, TheKeyboardCursorTapsTilesAndPressesThePowerUps) {
  Start(6, {{2, 2}, {3, 2}, {2, 5}, {6, 6}}, 3);
  Key(*this, engine::Key::Enter);  // the cursor starts on the shape's first cell
  EXPECT_EQ(window->Select_A(), window->Pa_At(2, 2));
  EXPECT_TRUE(window->Cursor_Shown());
  Key(*this, engine::Key::Right);
  EXPECT_EQ(window->Cursor().x, 3);
  Key(*this, engine::Key::Enter);
  EXPECT_EQ(window->Next_GameState(), TGameState::Disp_Zuvo_OK0);
  ASSERT_TRUE(Run_Until([&] { return window->IsNext(TGameState::Wait_Input); }));
  EXPECT_EQ(window->Piece_Count(), 1);
  Key(*this, engine::Key::H);
  EXPECT_EQ(window->Next_GameState(), TGameState::Display_Hints0);
  const auto jobs = Sent_Jobs();
  EXPECT_NE(std::find(jobs.begin(), jobs.end(), "TReq_Use_Hint"), jobs.end());
}

// A bomb shakes the board, unless the player asked for reduced motion.
TEST_F(PlayFixture, ABombShakesTheBoardOnlyWithFullMotion) {
  for (const bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "reduced" : "full");
    THelper::Set_Reduce_Motion(reduce);
    std::vector<TCell> cells;  // more than one bomb clears
    for (int y = 3; y < 6; ++y)
      for (int x = 2; x < 8; ++x) cells.push_back({x, y});
    Start(6, cells, 30);
    // The shake moves the board (the window and its strips stay put).
    engine::GameObject* board = h->Find("Game_Content");
    ASSERT_NE(board, nullptr);
    const engine::Vec2 rest = board->Rect().anchored_position;
    const engine::Vec2 window_rest = window->Rect().anchored_position;
    const engine::Vec3 timer_rest = h->WorldPositionOf("Timer_Group");
    const engine::Vec3 power_rest = h->WorldPositionOf("Power_Group");
    ASSERT_TRUE(h->Tap("Bomber_Button"));
    float furthest = 0;
    for (int i = 0; i < 180; ++i) {
      h->Step();
      EXPECT_EQ(window->Rect().anchored_position, window_rest);
      EXPECT_EQ(h->WorldPositionOf("Timer_Group"), timer_rest);
      EXPECT_EQ(h->WorldPositionOf("Power_Group"), power_rest);
      const engine::Vec2 d = board->Rect().anchored_position - rest;
      furthest = std::max(furthest, std::fabs(d.x) + std::fabs(d.y));
    }
    if (reduce) EXPECT_EQ(furthest, 0);
    else EXPECT_GT(furthest, 5);
  }
}

struct TCursor_Step {
  engine::Key key;
  TCell at;  // where the cursor is after the key
};

// Over the gaps of the shape: along its line to the next tile, else to the nearest tile
// ahead, else nowhere sideways (up and down lead off the board onto the strips, below);
// never onto an empty cell.
TEST_F(PlayFixture, TheKeyboardCursorSkipsEmptyCells) {
  Start(6, {{2, 2}, {3, 2}, {2, 5}, {6, 6}});
  const TCursor_Step walk[] = {
      {engine::Key::Right, {3, 2}}, {engine::Key::Right, {6, 6}}, {engine::Key::Right, {6, 6}},
      {engine::Key::Left, {2, 5}},  {engine::Key::Up, {2, 2}},    {engine::Key::Left, {2, 2}},
      {engine::Key::Down, {2, 5}},  {engine::Key::Right, {6, 6}}, {engine::Key::Up, {2, 5}},  // the nearest row first
      {engine::Key::Up, {2, 2}},
  };
  for (const TCursor_Step& step : walk) {
    Key(*this, step.key);
    EXPECT_EQ(window->Cursor().x, step.at.x);
    EXPECT_EQ(window->Cursor().y, step.at.y);
    EXPECT_NE(window->Pa_At(window->Cursor().x, window->Cursor().y), nullptr);
  }
}

TEST_F(PlayFixture, TooFewPointsAWatchedVideoAsksForFreeHints) {
  engine::Ads().Initialize();
  engine::Ads().script.show_card = false;
  engine::Ads().script.result = engine::AdResult::Finished;
  Start(6, {{2, 2}, {3, 2}}, 0);
  ASSERT_TRUE(h->Tap("Hints_Button"));
  ASSERT_TRUE(h->IsActive("Message_Window"));
  EXPECT_EQ(h->TextOf("Message_Text"), TText_Datas::Instance().Get_Menu_Text(26));
  ASSERT_TRUE(h->Tap("OK_Button"));
  h->Step(3);
  EXPECT_FALSE(h->IsActive("Message_Window"));
  const auto jobs = Sent_Jobs();
  ASSERT_FALSE(jobs.empty());
  EXPECT_EQ(jobs.back(), "TReq_Buy_Item");
  EXPECT_NE(Sent_Cmd(jobs.size() - 1).find("Free_Hints"), std::string::npos);
  // The granted points reach the buttons when the reply comes.
  ASSERT_TRUE(Title("TRet_Buy_Item", R"({"Item_Type":"Free_Hints","Hints":5})"));
  h->Step(2);
  EXPECT_EQ(h->TextOf("Hints_Button_Text"), "5");
  EXPECT_EQ(h->TextOf("Shuffle_Button_Text"), "1");
}

TEST_F(PlayFixture, TheClockStandsWhileTheVideoForFreeHintsPlays) {
  engine::Ads().Initialize();
  Start(6, {{2, 2}, {3, 2}}, 0);
  ASSERT_TRUE(h->Tap("Hints_Button"));
  ASSERT_TRUE(h->Tap("OK_Button"));
  ASSERT_TRUE(engine::Ads().CardShown());
  const float t = window->Play_Time();
  h->StepSeconds(3);
  EXPECT_EQ(window->Play_Time(), t);
  ASSERT_TRUE(h->Tap("Advert_Skip_Button"));
  h->Step();
  ASSERT_FALSE(engine::Ads().CardShown());
  h->StepSeconds(1);
  EXPECT_GT(window->Play_Time(), t);
}

TEST_F(PlayFixture, TooFewPointsASkippedVideoGrantsNothing) {
  engine::Ads().Initialize();
  engine::Ads().script.show_card = false;
  engine::Ads().script.result = engine::AdResult::Skipped;
  Start(6, {{2, 2}, {3, 2}}, 0);
  ASSERT_TRUE(h->Tap("Hints_Button"));
  ASSERT_TRUE(h->Tap("OK_Button"));
  h->Step(3);
  const auto jobs = Sent_Jobs();
  EXPECT_EQ(std::count(jobs.begin(), jobs.end(), "TReq_Buy_Item"), 0);
}

}  // namespace

namespace {

struct VerdictCase {
  int challenger_flag;
  float opponent_completes;  // below 0: the opponent's record has no completion
  const char* words;  // shown during Display_Mission_Complete2
  const char* game_state;  // submitted with the result
};

class Verdict : public PlayFixture, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(Verdict, WordsAfterMissionCompleteAndTheSubmittedGameState) {
  TZuvo::Instance().Pa_ary = {{4, 4}, {5, 4}};
  window->Level = 6;
  window->Challenger_Flag = GetParam().challenger_flag;
  if (GetParam().opponent_completes >= 0) TZuvo_Data::Instance0().Add_Complete(GetParam().opponent_completes);
  // A recorded opponent (without one the small board plays the computer's made-up record).
  TZuvo_Data::Instance0().User = TUsers::Instance().Add(77);
  window->Show();
  ASSERT_TRUE(Run_Until([&] { return window->IsNext(TGameState::Wait_Input); }, 300));
  Tap_Cell(4, 4);
  Tap_Cell(5, 4);
  ASSERT_TRUE(Run_Until([&] { return window->GameState() == TGameState::Display_Mission_Complete2; }, 300));
  h->Step(2);
  EXPECT_EQ(h->TextOf("Info_Text"), GetParam().words);
  // Frame by frame: the banner's plate stays inside the window as it grows on its way
  // out, and it is gone before the result card shows.
  int outside = 0;
  ASSERT_TRUE(Run_Until([&] {
    const bool result = h->IsActive("Star_Score_Window");
    if (engine::GameObject* plate = h->Find("Info_Text_Image")) {
      EXPECT_FALSE(result) << "the banner stands over the result card";
      const engine::Bounds b = plate->Rect().WorldRect();
      const engine::Bounds w = h->Find("Info_Window")->Parent()->Rect().WorldRect();
      if (b.min.x < w.min.x - 0.5f || b.max.x > w.max.x + 0.5f) ++outside;
    }
    return result;
  }, 300));
  EXPECT_EQ(outside, 0) << "frames with the banner past the window's edges";
  const std::string submit = Sent_Cmd(poster->posts.size() - 1);
  EXPECT_NE(submit.find(GetParam().game_state), std::string::npos) << submit;
}

INSTANTIATE_TEST_SUITE_P(Table, Verdict,
                         ::testing::Values(VerdictCase{0, -1, "Mission Complete", R"("Game_State":0)"},
                                           VerdictCase{1, -1, "You Win", R"("Game_State":1)"},
                                           // Cleared within the 0.5 s before the small board's
                                           // verdict: won on the boards, lost by the records.
                                           VerdictCase{1, 0.01f, "You Win", R"("Game_State":0)"},
                                           VerdictCase{1, 60, "You Win", R"("Game_State":1)"},
                                           VerdictCase{2, -1, "You Win", R"("Game_State":1)"}));

}  // namespace

// What a link did to the clock rises from between its tiles and is gone a moment later;
// a refund that the full budget swallows shows nothing.
TEST_F(PlayFixture, ALinksTimeChangeRisesFromBetweenItsTiles) {
  struct Case {
    const char* what;
    float wait;
    TCell second;
    int text;  // the menu text of the note, 0 for none
    int seconds;
  };
  const Case cases[] = {
      {"a joined pair gives time back", 10, {1, 0}, 131, 5},
      {"a failed link costs time", 10, {2, 0}, 132, 10},
      {"no refund past the budget", 0, {1, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(6, Rows(2));
    h->StepSeconds(c.wait);
    const engine::Vec3 a = window->Pa_At(0, 0)->Object().Rect().WorldPosition();
    const engine::Vec3 b = window->Pa_At(c.second.x, c.second.y)->Object().Rect().WorldPosition();
    Tap_Cell(0, 0);
    Tap_Cell(c.second.x, c.second.y);
    Run_Until([&] { return h->IsActive("Time_Change_Text") || window->IsNext(TGameState::Wait_Input); }, 90);
    h->Step();
    engine::GameObject* note = h->Find("Time_Change_Text");
    if (c.text == 0) {
      EXPECT_EQ(note, nullptr);
      continue;
    }
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(h->TextOf("Time_Change_Text"),
              TText_Datas::Format(TText_Datas::Instance().Get_Menu_Text(c.text), {std::to_string(c.seconds)}));
    const engine::Vec3 at = note->Rect().WorldPosition();
    EXPECT_NEAR(at.x, (a.x + b.x) / 2, 1);
    EXPECT_GE(at.y, (a.y + b.y) / 2 - 1);
    h->StepSeconds(0.4f);
    ASSERT_EQ(h->Find("Time_Change_Text"), note);
    EXPECT_GT(note->Rect().WorldPosition().y, at.y + 20) << "it rises";
    h->StepSeconds(1.0f);
    EXPECT_EQ(h->Find("Time_Change_Text"), nullptr) << "and is gone";
  }
}
