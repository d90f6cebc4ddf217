// The move record the window writes replays on the level's board with the core's
// search, and every slide in it is the one the rules give.
#include <algorithm>

#include "gameplay/autoplay.h"
#include "play_fixture.h"

namespace {

// The rules' slide, written here on its own: the tiles lined up behind each removed
// tile (opposite to the direction) close the gap within the level's shape.
std::vector<std::pair<TCell, TCell>> Rule_Slide(TBoard_Mask& board, const TBoard_Mask& shape,
                                                const std::vector<TCell>& removed, int dir) {
  const int dx = dir == Dir_Right ? 1 : dir == Dir_Left ? -1 : 0;
  const int dy = dir == Dir_Down ? 1 : dir == Dir_Up ? -1 : 0;
  std::vector<TCell> movers;
  for (const TCell r : removed) {
    for (TCell c{r.x - dx, r.y - dy}; board.Get(c.x, c.y); c = {c.x - dx, c.y - dy})
      if (std::find(movers.begin(), movers.end(), c) == movers.end()) movers.push_back(c);
  }
  std::vector<TCell> target = movers;
  for (bool moved = true; moved;) {
    moved = false;
    for (TCell& t : target) {
      const TCell n{t.x + dx, t.y + dy};
      if (!shape.Get(n.x, n.y) || board.Get(n.x, n.y)) continue;
      board.Set(t.x, t.y, false);
      board.Set(n.x, n.y, true);
      t = n;
      moved = true;
    }
  }
  std::vector<std::pair<TCell, TCell>> moves;
  for (size_t i = 0; i < movers.size(); ++i)
    if (movers[i] != target[i]) moves.emplace_back(movers[i], target[i]);
  return moves;
}

struct RecordCase {
  int level;
  int rows;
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
  TAutoplay::Pace = 0.1f;
  h->Scene().CreateObject("Autoplay").AddComponent<TAutoplay>();
  ASSERT_TRUE(Run_Until([&] { return window->GameState() == TGameState::Display_Star_Score; }, 30 * 300));

  TZuvo_Data replay;
  replay.Decode_Data(TZuvo_Data::Instance1().Encode_Data());
  const auto& cmds = replay.Zuvo_Cmd_List();
  ASSERT_FALSE(cmds.empty());
  TBoard_Mask board(10, 10), shape(10, 10);
  for (const TCell c : dealt) board.Set(c.x, c.y, true), shape.Set(c.x, c.y, true);
  TZuvo zuvo;
  size_t i = 0, pairs = 0, slides = 0;
  float last_time = 0;
  while (i < cmds.size()) {
    const TCmd_Data& cmd = cmds[i++];
    EXPECT_GE(cmd.Time_Tick, last_time);
    last_time = cmd.Time_Tick;
    if (cmd.Cmd_Type != TCmd_Type::Zuvo) continue;
    ASSERT_TRUE(board.Get(cmd.Pa.x, cmd.Pa.y) && board.Get(cmd.Pb.x, cmd.Pb.y)) << i;
    // The window may have reshuffled in between; the link must hold on the board as it is.
    ASSERT_TRUE(zuvo.Check_Can_LinkTo(cmd.Pa.x, cmd.Pa.y, cmd.Pb.x, cmd.Pb.y, board, false)) << i;
    board.Set(cmd.Pa.x, cmd.Pa.y, false);
    board.Set(cmd.Pb.x, cmd.Pb.y, false);
    ++pairs;
    std::vector<std::pair<TCell, TCell>> recorded;
    while (i < cmds.size() && cmds[i].Cmd_Type == TCmd_Type::MovePa) {
      recorded.emplace_back(cmds[i].Pa, cmds[i].Pb);
      ++i;
    }
    std::vector<std::pair<TCell, TCell>> expected;
    if (window->Pa_Move_Flag()) expected = Rule_Slide(board, shape, {cmd.Pa, cmd.Pb}, window->Pa_Move_Dir());
    EXPECT_EQ(recorded, expected) << "after pair " << pairs;
    slides += recorded.size();
  }
  EXPECT_EQ(board.Count(), 0);
  EXPECT_EQ(pairs, dealt.size() / 2);
  EXPECT_EQ(cmds.back().Cmd_Type, TCmd_Type::Complete);
  if (window->Pa_Move_Flag()) {
    EXPECT_GT(slides, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Record,
                         ::testing::Values(RecordCase{6, 4}, RecordCase{7, 4}, RecordCase{8, 6}, RecordCase{9, 4},
                                           RecordCase{10, 6}));

}  // namespace
