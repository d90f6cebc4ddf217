// The replay on hand-made boards: the slide rule, and a four-tile level played right
// and wrong.
#include <gtest/gtest.h>

#include "core/play_rules.h"
#include "core/record_replay.h"
#include "core/zuvo.h"

namespace {

TEST(Record_Replay, SlidesCloseTheGapTowardsTheModesSide) {
  // A column x = 3 of five tiles (rows 2 to 6) in a shape of rows 1 to 6; the tile at
  // row 4 removed. Sliding up moves rows 5 and 6 one up; sliding down moves rows 2
  // and 3 one down; sliding left or right moves nothing (no tile beside the gap).
  TBoard_Mask occupied(10, 10), base(10, 10);
  for (int y = 1; y <= 6; ++y) base.Set(3, y, true);
  for (int y : {2, 3, 5, 6}) occupied.Set(3, y, true);
  using Slides = std::vector<std::pair<TCell, TCell>>;
  EXPECT_EQ(SlidesAfterRemoval(occupied, base, {{3, 4}}, Dir_Up), (Slides{{{3, 5}, {3, 4}}, {{3, 6}, {3, 5}}}));
  // Up: row 2 could also rise into row 1, but it lies before the gap, so it stays.
  EXPECT_EQ(SlidesAfterRemoval(occupied, base, {{3, 4}}, Dir_Down), (Slides{{{3, 3}, {3, 4}}, {{3, 2}, {3, 3}}}));
  EXPECT_TRUE(SlidesAfterRemoval(occupied, base, {{3, 4}}, Dir_Left).empty());
  EXPECT_EQ(SlideDirection(6), -1);
  EXPECT_EQ(SlideDirection(7), Dir_Up);
  EXPECT_EQ(SlideDirection(10), Dir_Left);
}


// Level 6 slides nothing; its tiles stand in row 0: pairs (0, 0)-(1, 0) and (2, 0)-(3, 0).
TEST(Record_Replay, AFourTileLevelPlayedRightAndWrong) {
  ReplayRules rules;
  rules.level = 6;
  rules.pa_ary = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  rules.min_link_seconds = 0.5f;
  using Z = TCmd_Type;
  struct Case {
    const char* name;
    std::vector<TCmd_Data> commands;
    ReplayClaim claim;
    ReplayFault fault;
  };
  const Case cases[] = {
      {"right", {{0, 1, Z::Zuvo, {0, 0}, {1, 0}}, {1, 2, Z::Zuvo, {3, 0}, {2, 0}}, {2, 2, Z::Complete, {}, {}}},
       {3, 2}, ReplayFault::None},
      {"two pictures", {{0, 1, Z::Zuvo, {1, 0}, {2, 0}}}, {3, 2}, ReplayFault::WrongPicture},
      {"a cell twice", {{0, 1, Z::Zuvo, {0, 0}, {0, 0}}}, {3, 2}, ReplayFault::NotOccupied},
      {"nothing slides here", {{0, 1, Z::Zuvo, {0, 0}, {1, 0}}, {1, 1, Z::MovePa, {2, 0}, {1, 0}}}, {3, 2},
       ReplayFault::SlideWrong},
      {"two links at once", {{0, 1, Z::Zuvo, {0, 0}, {1, 0}}, {1, 1, Z::Zuvo, {2, 0}, {3, 0}}}, {3, 2},
       ReplayFault::BomberUnpaid},
      {"faster than 0.5 s a link", {{0, 0.4f, Z::Zuvo, {0, 0}, {1, 0}}, {1, 0.8f, Z::Zuvo, {3, 0}, {2, 0}},
       {2, 0.8f, Z::Complete, {}, {}}}, {3, 0.8f}, ReplayFault::TooFast},
      {"a star out of order", {{0, 1, Z::FallStar1, {}, {}}}, {3, 2}, ReplayFault::StarOrder},
      {"stars claimed", {{0, 1, Z::FallStar2, {}, {}}, {1, 1, Z::Zuvo, {0, 0}, {1, 0}},
       {2, 2, Z::Zuvo, {3, 0}, {2, 0}}, {3, 2, Z::Complete, {}, {}}}, {3, 2}, ReplayFault::StarsClaimed},
      {"the budget (10 s) ran out", {{0, 1, Z::Zuvo, {0, 0}, {1, 0}}, {1, 30, Z::Zuvo, {3, 0}, {2, 0}},
       {2, 30, Z::Complete, {}, {}}}, {3, 30}, ReplayFault::StarMissing},
      {"complete early", {{0, 1, Z::Zuvo, {0, 0}, {1, 0}}, {1, 1, Z::Complete, {}, {}}}, {3, 1},
       ReplayFault::BoardNotEmpty},
      {"complete at another time", {{0, 1, Z::Zuvo, {0, 0}, {1, 0}}, {1, 2, Z::Zuvo, {3, 0}, {2, 0}},
       {2, 2, Z::Complete, {}, {}}}, {3, 2.5f}, ReplayFault::CompleteTime},
      {"no complete", {{0, 1, Z::Zuvo, {0, 0}, {1, 0}}, {1, 2, Z::Zuvo, {3, 0}, {2, 0}}}, {3, 2},
       ReplayFault::CompleteMisplaced},
      {"time going back", {{0, 2, Z::Zuvo, {0, 0}, {1, 0}}, {1, 1, Z::Zuvo, {3, 0}, {2, 0}}}, {3, 2},
       ReplayFault::BadTime},
  };
  for (const auto& c : cases) {
    const ReplayResult r = ReplayRecord(c.commands, c.claim, rules);
    EXPECT_EQ(r.fault, c.fault) << c.name << ": " << r.Reason();
  }
}

// Links that come closer together than a person taps are refused wherever they fall,
// however slow the play is on average.
TEST(Record_Replay, LinksWithinOneSecondAreCounted) {
  using Z = TCmd_Type;
  struct Case {
    const char* name;
    int max_links_per_second;
    float second_link;
    ReplayFault fault;
    int command;
  };
  const Case cases[] = {
      {"two links within one second, one allowed", 1, 1.9f, ReplayFault::LinkBurst, 1},
      {"two links a second apart", 1, 2.0f, ReplayFault::None, -1},
      {"two links within one second, two allowed", 2, 1.1f, ReplayFault::None, -1},
      {"no limit", 0, 1.05f, ReplayFault::None, -1},
  };
  for (const auto& c : cases) {
    ReplayRules rules;
    rules.level = 6;
    rules.pa_ary = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    rules.min_link_seconds = 0;
    rules.max_links_per_second = c.max_links_per_second;
    // A long wait before the first link keeps the average slow.
    const std::vector<TCmd_Data> commands = {{0, 1, Z::Zuvo, {0, 0}, {1, 0}},
                                             {1, c.second_link, Z::Zuvo, {3, 0}, {2, 0}},
                                             {2, c.second_link, Z::Complete, {}, {}}};
    const ReplayResult r = ReplayRecord(commands, {3, c.second_link}, rules);
    EXPECT_EQ(r.fault, c.fault) << c.name << ": " << r.Reason();
    EXPECT_EQ(r.command, c.command) << c.name;
  }
}

}  // namespace
