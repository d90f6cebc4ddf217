// The move record the window writes, sent as text, replays through the core's replay
// of the level: every link joinable, every slide the one the level's slide mode makes,
// the stars fallen where the clock says, the board empty at the end.
#include <algorithm>

#include "core/record_replay.h"
#include "gameplay/autoplay.h"
#include "play_fixture.h"

namespace {

struct RecordCase {
  int level;
  int rows;
  float pace = 0.1f;  // seconds of play between links: slow enough, the stars fall
};

class Record : public PlayFixture, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(Record, ReplaysOnTheLevelsBoard) {
  std::vector<TCell> cells;
  for (int y = 2; y < 2 + GetParam().rows; ++y)
    for (int x = 1; x < 9; ++x) cells.push_back({x, y});
  // Pairs far apart, so that the play needs paths with turns and slides mix the board.
  std::vector<TCell> dealt;
  for (size_t i = 0; i < cells.size() / 2; ++i) {
    dealt.push_back(cells[i]);
    dealt.push_back(cells[cells.size() - 1 - i]);
  }
  Start(GetParam().level, dealt);
  TAutoplay::Pace = GetParam().pace;
  h->Scene().CreateObject("Autoplay").AddComponent<TAutoplay>();
  ASSERT_TRUE(Run_Until([&] { return window->GameState() == TGameState::Display_Star_Score; }, 30 * 300));
  if (GetParam().pace > 1) {
    EXPECT_LT(window->Star(), 3);
  }

  TZuvo_Data replay;
  replay.Decode_Data(TZuvo_Data::Instance1().Encode_Data());
  const auto& cmds = replay.Zuvo_Cmd_List();
  ASSERT_FALSE(cmds.empty());
  ReplayRules rules;
  rules.level = GetParam().level;
  rules.pa_ary = dealt;
  rules.min_link_seconds = 0;  // the bot taps faster than a person
  const ReplayResult result = ReplayRecord(cmds, {window->Star(), window->Play_Time()}, rules);
  EXPECT_TRUE(result.Ok()) << result.Reason();
  const auto count = [&](TCmd_Type type) {
    return std::count_if(cmds.begin(), cmds.end(), [&](const TCmd_Data& c) { return c.Cmd_Type == type; });
  };
  EXPECT_EQ(count(TCmd_Type::Zuvo), static_cast<std::ptrdiff_t>(dealt.size() / 2));
  // Levels that slide have slid: the replay has checked slides, not only their absence.
  EXPECT_EQ(count(TCmd_Type::MovePa) > 0, window->Pa_Move_Flag());
}

INSTANTIATE_TEST_SUITE_P(Table, Record,
                         ::testing::Values(RecordCase{6, 4}, RecordCase{7, 4}, RecordCase{8, 6}, RecordCase{9, 4},
                                           RecordCase{10, 6}, RecordCase{7, 2, 12.0f}),
                         [](const auto& info) {
                           return "level_" + std::to_string(info.param.level) + "_rows_" +
                                  std::to_string(info.param.rows) + (info.param.pace > 1 ? "_slow" : "");
                         });

}  // namespace
