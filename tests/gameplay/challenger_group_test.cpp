// The challenger's small board: the opponent's record played back on the player's
// clock, the verdicts, the computer opponent, and records that do not fit the level.

#include <gtest/gtest.h>

#include <algorithm>

#include "base/flash_image.h"
#include "challenge_fixture.h"
#include "base/text_datas.h"
#include "engine/button.h"
#include "engine/text.h"
#include "gameplay/pause_game_window.h"

namespace {

// Rows of ten listed row by row: every pair stands side by side.
std::vector<TCell> Rows(int rows) {
  std::vector<TCell> cells;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < 10; ++x) cells.push_back({x, y});
  return cells;
}

TZuvo_Data Record(std::initializer_list<TCmd_Data> cmds) {
  TZuvo_Data r;
  for (const TCmd_Data& c : cmds) ChallengeFixture::Append(r, c);
  return r;
}
TCmd_Data Zuvo(float t, TCell a, TCell b) { return {0, t, TCmd_Type::Zuvo, a, b}; }
TCmd_Data Move(float t, TCell a, TCell b) { return {0, t, TCmd_Type::MovePa, a, b}; }
TCmd_Data Complete(float t) { return {0, t, TCmd_Type::Complete, {}, {}}; }

// What a record does to a board, command by command: the reference the small board
// must match.
TCells Apply(TCells cells, const TCmd_Data& c) {
  if (c.Cmd_Type == TCmd_Type::Zuvo) {
    cells.erase({c.Pa.x, c.Pa.y});
    cells.erase({c.Pb.x, c.Pb.y});
  } else if (c.Cmd_Type == TCmd_Type::MovePa && cells.erase({c.Pa.x, c.Pa.y})) {
    cells.insert({c.Pb.x, c.Pb.y});
  }
  return cells;
}

class ChallengerGroup : public ChallengeFixture {
 protected:
  // Runs the small board alone on a clock the test moves (the play window stopped).
  void Replay_To(float clock, float dt = 1.0f / 30) {
    while (t_ + dt < clock) {
      t_ += dt;
      Group()->Service_Update(t_, dt);
      h->Step();
    }
    Group()->Service_Update(clock, clock - t_);
    t_ = clock;
    h->Step();
  }
  void Start_Replay(const TZuvo_Data& record, const std::vector<TCell>& cells) {
    Start_Challenge(6, cells, &record, Opponent());
    window->Next(TGameState::None, 0);
    Group()->Show(Opponent());
    t_ = 0;
  }
  float t_ = 0;
};

struct TVerdict_Case {
  const char* name;
  TZuvo_Data record;
  float player_clears_at;  // < 0: never
  float run_to;
  bool lost, won;
};

TEST_F(ChallengerGroup, WhoWinsOnTheBoards) {
  const TCell a{0, 0}, b{1, 0};
  const std::vector<TVerdict_Case> cases = {
      {"opponent completes at 42.5, not yet 0.5 s later", Record({Zuvo(1, a, b), Complete(42.5f)}), -1, 42.95f, false,
       false},
      {"opponent completes at 42.5, 0.5 s of input time later", Record({Zuvo(1, a, b), Complete(42.5f)}), -1, 43.1f,
       true, false},
      {"player clears at 42.0 before the opponent's 42.5", Record({Zuvo(1, a, b), Complete(42.5f)}), 42.0f, 60, false,
       true},
      {"equal times: the player's last link within the 0.5 s still wins", Record({Zuvo(1, a, b), Complete(10)}),
       10.2f, 30, false, true},
      {"player clears after the verdict", Record({Zuvo(1, a, b), Complete(10)}), 11, 30, true, false},
      {"a record without a completion never wins", Record({Zuvo(1, a, b)}), -1, 500, false, false},
      {"an empty record never wins", Record({}), -1, 500, false, false},
  };
  for (const TVerdict_Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start_Replay(c.record, Rows(1));
    if (c.player_clears_at >= 0) {
      Replay_To(c.player_clears_at);
      Group()->Display_You_Win();
    }
    Replay_To(c.run_to);
    EXPECT_EQ(Group()->Is_You_Lost(), c.lost);
    EXPECT_EQ(Group()->Is_You_Win(), c.won);
    EXPECT_EQ(Group()->Battle_Open(), !c.lost && !c.won);
  }
}

TEST_F(ChallengerGroup, TheComputerPlaysEveryPairThreeToNineSecondsApart) {
  const std::vector<TCell> cells = Rows(2);  // 20 cells
  Start_Challenge(6, cells, nullptr, nullptr);
  EXPECT_EQ(Group()->NickName_Text->GetText(), TText_Datas::Instance().Get_Menu_Text(58));
  const auto& list = TZuvo_Data::Instance0().Zuvo_Cmd_List();
  std::vector<float> pairs, stars;
  float last = 0;
  for (const TCmd_Data& c : list) {
    EXPECT_GE(c.Time_Tick, last) << "sorted by time";
    last = c.Time_Tick;
    if (c.Cmd_Type == TCmd_Type::Zuvo) pairs.push_back(c.Time_Tick);
    if (c.Cmd_Type >= TCmd_Type::FallStar0 && c.Cmd_Type <= TCmd_Type::FallStar2) stars.push_back(c.Time_Tick);
  }
  ASSERT_EQ(pairs.size(), 10u);
  for (size_t i = 0; i < pairs.size(); ++i) {
    const float gap = pairs[i] - (i ? pairs[i - 1] : 0);
    EXPECT_GE(gap, 3);
    EXPECT_LE(gap, 9);
    EXPECT_EQ(gap, std::floor(gap)) << "whole seconds";
  }
  ASSERT_EQ(stars.size(), 3u);
  // A budget of 50 s: the time left passes two thirds, one third and nothing.
  EXPECT_NEAR(stars[0], 16.67f, 1e-3);
  EXPECT_NEAR(stars[1], 33.335f, 1e-3);
  EXPECT_NEAR(stars[2], 50, 1e-3);
  EXPECT_EQ(list.back().Cmd_Type, TCmd_Type::Complete);
  EXPECT_NEAR(TZuvo_Data::Instance0().Complete_Time(), std::max(pairs.back(), 50.0f), 1e-3);
  bool completes = false;
  for (const TCmd_Data& c : list) completes |= c.Cmd_Type == TCmd_Type::Complete && c.Time_Tick == pairs.back();
  EXPECT_TRUE(completes) << "completion at the last pair's time";
}

// The computer neither fails a link nor earns time back; a player who does neither
// loses each star in the same frame as the computer. A full board gives the longest
// budget, on which a limit off by a thousandth of the budget is several frames.
TEST_F(ChallengerGroup, TheComputersStarsFallWhenThePlayersWould) {
  Start_Challenge(6, Rows(10), nullptr, nullptr);
  auto star_times = [](const TZuvo_Data& record) {
    std::vector<std::pair<TCmd_Type, float>> falls;
    for (const TCmd_Data& c : record.Zuvo_Cmd_List())
      if (c.Cmd_Type >= TCmd_Type::FallStar0 && c.Cmd_Type <= TCmd_Type::FallStar2)
        falls.emplace_back(c.Cmd_Type, c.Time_Tick);
    return falls;
  };
  const auto computer = star_times(TZuvo_Data::Instance0());
  ASSERT_EQ(computer.size(), 3u);
  // No taps: the player's clock runs on until the last star has gone.
  ASSERT_TRUE(Run_Until([&] { return window->Star() == 0; }, static_cast<int>((computer.back().second + 5) * 30)));
  const auto player = star_times(TZuvo_Data::Instance1());
  ASSERT_EQ(player.size(), computer.size());
  const float frame = engine::Time().frame_time;
  for (size_t k = 0; k < player.size(); ++k) {
    EXPECT_EQ(player[k].first, computer[k].first);
    EXPECT_NEAR(player[k].second, computer[k].second, frame) << "star " << static_cast<int>(player[k].first) - 3;
  }
}

// The player's own play, recorded by the play window, replayed on the small board:
// at every moment of the record the small board holds exactly the recording board's
// tiles. Levels 7, 8, 9 and 10 slide up, right, down and left.
class AutoplayedRecord : public ChallengerGroup, public ::testing::WithParamInterface<int> {};

TEST_P(AutoplayedRecord, PlaysBackFaithfully) {
  std::vector<TCell> cells;
  for (int y = 2; y < 8; ++y)
    for (int x = 1; x < 9; ++x) cells.push_back({x, y});
  // Dealt from the far side for right and down, so that the first pairs have tiles
  // behind them to slide.
  if (GetParam() == 8 || GetParam() == 9) std::reverse(cells.begin(), cells.end());
  Start(GetParam(), cells);
  const auto moments = Autoplay_Recording();
  ASSERT_GT(moments.size(), 20u);
  bool slid = false;
  for (const TCmd_Data& c : TZuvo_Data::Instance1().Zuvo_Cmd_List()) slid |= c.Cmd_Type == TCmd_Type::MovePa;
  ASSERT_TRUE(slid);
  TZuvo_Data recorded;
  recorded.Decode_Data(TZuvo_Data::Instance1().Encode_Data());

  Start_Replay(recorded, cells);
  TCells all;
  for (TCell c : cells) all.insert({c.x, c.y});
  EXPECT_EQ(Small_Board(), all);
  for (const auto& [time, board] : moments) {
    // The text keeps 7 significant digits: a recorded moment may read a hair later.
    Replay_To(time + 1e-4f);
    EXPECT_EQ(Small_Board(), board) << "at " << time << " s";
    EXPECT_EQ(Group()->Piece_Count(), static_cast<int>(board.size() / 2));
  }
  Replay_To(moments.back().first + 1);
  EXPECT_TRUE(Group()->Is_You_Lost());
}

INSTANTIATE_TEST_SUITE_P(Slides, AutoplayedRecord, ::testing::Values(7, 8, 9, 10));

// Slides in each direction and a bomber's three pairs at one moment, by hand.
TEST_F(ChallengerGroup, AHandMadeRecordWithSlidesEachWayAndABomberPlaysBackFaithfully) {
  const std::vector<TCell> cells = Rows(4);
  const TZuvo_Data record = Record({
      Zuvo(2, {4, 0}, {5, 0}), Move(2, {4, 1}, {4, 0}), Move(2, {5, 1}, {5, 0}),        // up
      Zuvo(4, {0, 3}, {1, 3}), Move(4, {2, 3}, {1, 3}), Move(4, {3, 3}, {2, 3}),        // left
      Zuvo(6.5f, {8, 3}, {9, 3}), Move(6.5f, {7, 3}, {8, 3}),                           // right
      Zuvo(6.5f, {6, 3}, {7, 2}),                                                        //
      Zuvo(9, {0, 2}, {1, 2}), Move(9, {0, 1}, {0, 2}), Move(9, {1, 1}, {1, 2}),        // down
      Zuvo(12, {0, 0}, {1, 0}), Zuvo(12, {2, 0}, {3, 0}), Zuvo(12, {6, 0}, {7, 0}),     // a bomber
      Complete(20),
  });
  Start_Replay(record, cells);
  // The opponent's starting board: the cells the record names.
  TCells expected;
  for (const TCmd_Data& c : record.Zuvo_Cmd_List())
    if (c.Cmd_Type == TCmd_Type::Zuvo || c.Cmd_Type == TCmd_Type::MovePa)
      for (TCell cell : {c.Pa, c.Pb}) expected.insert({cell.x, cell.y});
  EXPECT_EQ(Small_Board(), expected);
  for (float moment : {2.0f, 4.0f, 6.5f, 9.0f, 12.0f}) {
    for (const TCmd_Data& c : record.Zuvo_Cmd_List())
      if (c.Time_Tick == moment) expected = Apply(expected, c);
    Replay_To(moment);
    EXPECT_EQ(Small_Board(), expected) << "at " << moment << " s";
    EXPECT_EQ(Group()->Piece_Count(), static_cast<int>(expected.size() / 2));
    Replay_To(moment + 0.9f);  // the slides show after their 1 s delay; the cells change at once
    EXPECT_EQ(Small_Board(), expected);
  }
  // The tiles have also arrived where the record put them.
  Replay_To(15);
  for (TSPa_Image* spa : Group()->SPa_Image_ary) {
    if (!spa->Shown() || !spa->IsDisplay()) continue;
    const engine::Vec2 p = spa->Rect().anchored_position;
    EXPECT_NEAR(p.x, 20.0f * spa->Index_X - 90, 1e-3);
    EXPECT_NEAR(p.y, 90 - 20.0f * spa->Index_Y, 1e-3);
  }
}

// The piece count follows the links: even in a quick run of links (every 0.3 s) it is
// never more than half a second behind.
TEST_F(ChallengerGroup, ThePieceCountFollowsAQuickRunOfLinks) {
  std::vector<TCmd_Data> cmds;
  for (int i = 0; i < 10; ++i) cmds.push_back(Zuvo(1 + 0.3f * i, {2 * i % 10, i / 5}, {2 * i % 10 + 1, i / 5}));
  TZuvo_Data record;
  for (const TCmd_Data& c : cmds) ChallengeFixture::Append(record, c);
  Start_Replay(record, Rows(2));
  const std::string before = h->TextOf("SPiece_Text");
  std::vector<std::string> seen{before};
  for (float t = 1; t < 4.2f; t += 0.1f) {
    Replay_To(t);
    const std::string now = h->TextOf("SPiece_Text");
    if (now != seen.back()) seen.push_back(now);
    // Links done by t - 0.5 s are in the count by now.
    int done = 0;
    for (const TCmd_Data& c : cmds) done += c.Time_Tick <= t - 0.55f;
    const int shown = std::stoi(now);
    EXPECT_LE(shown, 10 - done) << "at " << t << " s the count lags: " << now;
  }
  EXPECT_GE(seen.size(), 5u) << "the count changed during the run, not only after it";
  EXPECT_EQ(std::stoi(seen.back()), 0);
}

// A record that does not fit the level plays what it can: a removal of cells already
// emptied and a slide from an emptied cell do nothing, a cell off the board is skipped,
// a time that goes backwards plays as soon as its turn comes, a truncated text reads
// its missing fields as 0 and has no completion.
TEST_F(ChallengerGroup, ARecordThatDoesNotFitTheLevelPlaysWhatItCan) {
  const std::string lines = "[Data]\r\n0=1,2,0,0,1,0\r\n1=2,2,0,0,0,1\r\n2=1,3,0,0,1,0\r\n3=1,1.5,2,0,3,0\r\n";
  TZuvo_Data whole, truncated;
  whole.Decode_Data(lines + "4=1,4,40,-3,4,0\r\n5=6,30\r\n");
  truncated.Decode_Data(lines + "4=1,4,40,-3,4");
  for (const TZuvo_Data* r : {&whole, &truncated}) {
    SCOPED_TRACE(r == &whole ? "whole" : "truncated");
    Start_Replay(*r, Rows(1));
    TCells expected = Small_Board();
    EXPECT_EQ(expected, (TCells{{0, 0}, {1, 0}, {0, 1}, {2, 0}, {3, 0}, {4, 0}}));
    Replay_To(2.5f);
    expected.erase({0, 0});
    expected.erase({1, 0});
    EXPECT_EQ(Small_Board(), expected);
    Replay_To(4.5f);
    for (TCell c : {TCell{2, 0}, TCell{3, 0}, TCell{4, 0}}) expected.erase({c.x, c.y});
    EXPECT_EQ(Small_Board(), expected);
    Replay_To(40);
    EXPECT_EQ(Group()->Is_You_Lost(), r == &whole);
  }
}

TEST_F(ChallengerGroup, TheReplayStandsStillWhileThePlayerPauses) {
  const TZuvo_Data record = Record({Zuvo(0.5f, {0, 0}, {1, 0}), Zuvo(3, {2, 0}, {3, 0}), Complete(4)});
  Start_Challenge(6, Rows(1), &record, Opponent());
  const float clock = window->Play_Time();
  window->Back_Button->Click();
  ASSERT_TRUE(Run_Until([] { return TPause_Game_Window::Is_Active(); }, 60));
  h->StepSeconds(30);
  EXPECT_NEAR(window->Play_Time(), clock, 1e-4);
  EXPECT_EQ(Group()->Index(), 0u);
  EXPECT_TRUE(Group()->Battle_Open());
  ASSERT_TRUE(h->Tap("Continue_Button"));
  h->StepSeconds(6);
  EXPECT_TRUE(Group()->Is_You_Lost());
}

}  // namespace

namespace {

// The opponent's name on the plate: shown as typed, cut with an ellipsis to the plate.
TEST_F(ChallengerGroup, TheOpponentsNameIsShownAsTypedAndCutToThePlate) {
  struct Case {
    const char* name;
    bool cut;
  };
  const Case cases[] = {
      {"Mira", false},
      {"<b>Al</b>", false},
      {"Bartholomew Featherstone-Whittaker", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto user = Opponent();
    user->NickName = c.name;
    const TZuvo_Data record = Record({Complete(30)});
    Start_Challenge(6, Rows(1), &record, user);
    Group()->Show(user);
    h->Step();
    const engine::Text& label = *Group()->NickName_Text;
    EXPECT_EQ(label.ShownText(), c.name);
    const engine::TextBlock block = label.Layout();
    ASSERT_EQ(block.lines.size(), 1u);
    EXPECT_LE(block.width, label.Rect().Size().x);
    const std::string& shown = block.lines[0].pieces.back().text;
    EXPECT_EQ(shown.size() >= 3 && shown.compare(shown.size() - 3, 3, "\u2026") == 0, c.cut) << shown;
  }
}

}  // namespace
