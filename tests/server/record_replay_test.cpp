// Records replayed on their level's board: genuine plays of every slide mode pass,
// forged ones fail with the reason that shows the forgery.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/record_replay.h"
#include "core/zuvo.h"
#include "server/level_catalogue.h"
#include "tests/server/play_simulator.h"
#include "tests/server/server_client.h"

namespace quellor::server::testing {
namespace {

using Commands = std::vector<TCmd_Data>;

ReplayRules Rules(int level, int bombers = 0, int shuffles = 0) {
  ReplayRules rules;
  rules.level = level;
  rules.pa_ary = LevelCatalogue::PairOrder(level);
  rules.bombers_paid = bombers;
  rules.shuffles_paid = shuffles;
  return rules;
}

ReplayResult Replay(const SimPlay& play, const ReplayRules& rules) {
  return ReplayRecord(play.record.Zuvo_Cmd_List(), {play.stars, play.time}, rules);
}

// Commands renumbered after an edit, as a forger would send them.
Commands Renumbered(Commands commands) {
  for (size_t i = 0; i < commands.size(); ++i) commands[i].Idx = static_cast<int>(i);
  return commands;
}

size_t FirstOf(const Commands& commands, TCmd_Type type) {
  for (size_t i = 0; i < commands.size(); ++i)
    if (commands[i].Cmd_Type == type) return i;
  ADD_FAILURE() << "no command of type " << static_cast<int>(type);
  return 0;
}

// The length of the record's first half, cut before a removal.
size_t HalfWay(const Commands& commands) {
  size_t n = commands.size() / 2;
  while (n < commands.size() && commands[n].Cmd_Type != TCmd_Type::Zuvo) ++n;
  return n;
}

TEST(Record_Replay, GenuinePlaysOfEverySlideModePass) {
  // Levels 5 to 9 hold the five slide modes; 600 to 604 the same on full boards.
  for (int level : {5, 6, 7, 8, 9, 255, 600, 601, 602, 603, 604}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const SimPlay play = PlayLevel(level, LevelCatalogue::PairOrder(level));
    if (level % 5 != 1 && level >= 600) {
      EXPECT_NE(FirstOf(play.record.Zuvo_Cmd_List(), TCmd_Type::MovePa), 0u);
    }
    EXPECT_EQ(Replay(play, Rules(level)).Reason(), "none");
  }
}

TEST(Record_Replay, GenuinePlaysWithStarsLostBombersShufflesAndReshufflesPass) {
  struct Case {
    const char* name;
    int level;
    SimOptions options;
    int bombers, shuffles;
  };
  SimOptions slow;
  slow.link_seconds = 9;  // the budget runs out: every star falls on its own
  SimOptions failing;
  failing.failures = 2;
  SimOptions bomber;
  bomber.bomber_at = 3;
  SimOptions shuffle;
  shuffle.shuffle_at = 2;
  SimOptions stalling = slow;
  stalling.frame_seconds = 1.0f / 3;  // the longest frame the engine counts
  const Case cases[] = {
      {"stars fall at the end of long frames", 8, stalling, 0, 0},
      {"stars fall as the time runs out", 7, slow, 0, 0},
      {"failed links cost stars", 603, failing, 0, 0},
      {"a bomber bought", 604, bomber, 1, 0},
      {"a bomber bought, no slides", 601, bomber, 1, 0},
      {"a shuffle bought", 602, shuffle, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SimPlay play = PlayLevel(c.level, LevelCatalogue::PairOrder(c.level), c.options);
    EXPECT_EQ(Replay(play, Rules(c.level, c.bombers, c.shuffles)).Reason(), "none");
  }
  EXPECT_EQ(PlayLevel(7, LevelCatalogue::PairOrder(7), slow).stars, 0);
}

TEST(Record_Replay, TheGamesOwnReshuffleLetsPicturesGoUnknown) {
  // Some level of the first thousand runs out of moves while played this way.
  int level = 1;
  SimPlay play;
  for (; level <= 1000; ++level) {
    play = PlayLevel(level, LevelCatalogue::PairOrder(level));
    if (play.reshuffles > 0) break;
  }
  ASSERT_LE(level, 1000) << "no level needed a reshuffle";
  EXPECT_EQ(Replay(play, Rules(level)).Reason(), "none") << "level " << level;
}

// A board position of the level's first deal: a pair that cannot be joined, and two
// touching tiles of different pictures.
struct StartCells {
  TCell unjoinable_a, unjoinable_b, touching_a, touching_b;
};
StartCells StartPairs(int level) {
  const auto cells = LevelCatalogue::PairOrder(level);
  TBoard_Mask mask;
  for (const TCell c : cells) mask.Set(c.x, c.y, true);
  TZuvo zuvo;
  StartCells s{};
  bool unjoinable = false, touching = false;
  for (size_t k = 0; k + 1 < cells.size() && !unjoinable; k += 2) {
    if (!zuvo.Check_Can_LinkTo(cells[k].x, cells[k].y, cells[k + 1].x, cells[k + 1].y, mask, true)) {
      s.unjoinable_a = cells[k];
      s.unjoinable_b = cells[k + 1];
      unjoinable = true;
    }
  }
  for (size_t i = 0; i < cells.size() && !touching; ++i)
    for (size_t j = 0; j < cells.size() && !touching; ++j)
      if (i / 2 != j / 2 && std::abs(cells[i].x - cells[j].x) + std::abs(cells[i].y - cells[j].y) == 1) {
        s.touching_a = cells[i];
        s.touching_b = cells[j];
        touching = true;
      }
  EXPECT_TRUE(unjoinable && touching);
  return s;
}

// The play's removals moved to ten a second after a wait of ten seconds: slow enough on
// average, as a script could space them, but crowded.
SimPlay Crowded(const SimPlay& play) {
  SimPlay out = play;
  out.record.Clear();
  float removal = -1, at = 0;
  int links = 0;
  for (const auto& c : play.record.Zuvo_Cmd_List()) {
    if (c.Cmd_Type == TCmd_Type::Zuvo && c.Time_Tick != removal) {
      removal = c.Time_Tick;
      at = links++ == 0 ? 10.0f : at + 0.1f;
    }
    if (c.Cmd_Type == TCmd_Type::Zuvo) out.record.Add_Zuvo(at, c.Pa, c.Pb);
    if (c.Cmd_Type == TCmd_Type::MovePa) out.record.Add_MovePa(at, c.Pa, c.Pb);
    if (c.Cmd_Type == TCmd_Type::Complete) out.record.Add_Complete(at);
  }
  out.time = at;
  EXPECT_GE(at, 0.15f * static_cast<float>(links));  // not refused as too fast on average
  return out;
}

TEST(Record_Replay, ForgedRecordsFailWithTheirReason) {
  constexpr int kLevel = 603;  // a full board sliding to the right
  const SimPlay genuine = PlayLevel(kLevel, LevelCatalogue::PairOrder(kLevel));
  const Commands base = genuine.record.Zuvo_Cmd_List();
  const StartCells start = StartPairs(kLevel);
  SimOptions fast;
  fast.link_seconds = 0.13f;  // too fast on average, never more than eight links within a second
  SimOptions slow;
  slow.link_seconds = 9;
  SimOptions bomber;
  bomber.bomber_at = 2;
  SimOptions shuffle;
  shuffle.shuffle_at = 2;

  struct Case {
    const char* name;
    std::function<void(SimPlay&)> forge;
    ReplayFault fault;
  };
  const Case cases[] = {
      {"unjoinable pair",
       [&](SimPlay& p) {
         p.record.Clear();
         p.record.Add_Zuvo(1, start.unjoinable_a, start.unjoinable_b);
       },
       ReplayFault::Unjoinable},
      {"wrong picture",
       [&](SimPlay& p) {
         p.record.Clear();
         p.record.Add_Zuvo(1, start.touching_a, start.touching_b);
       },
       ReplayFault::WrongPicture},
      {"a cell without a tile",
       [&](SimPlay& p) {
         p.record.Clear();
         p.record.Add_Zuvo(1, base[0].Pa, base[0].Pb);
         for (size_t i = 1; i < base.size() && base[i].Cmd_Type == TCmd_Type::MovePa; ++i)
           p.record.Add_MovePa(1, base[i].Pa, base[i].Pb);
         p.record.Add_Zuvo(2, base[0].Pa, base[0].Pb);
       },
       ReplayFault::NotOccupied},
      {"missing slide", [&](SimPlay&) {}, ReplayFault::SlideMissing},
      {"extra slide", [&](SimPlay&) {}, ReplayFault::SlideWrong},
      {"teleporting tile", [&](SimPlay&) {}, ReplayFault::SlideWrong},
      {"too fast", [&](SimPlay& p) { p = PlayLevel(kLevel, LevelCatalogue::PairOrder(kLevel), fast); },
       ReplayFault::TooFast},
      {"a burst of links after a long wait", [&](SimPlay&) {}, ReplayFault::LinkBurst},
      {"more stars claimed", [&](SimPlay& p) {
         p = PlayLevel(7, LevelCatalogue::PairOrder(7), slow);
         ++p.stars;
       },
       ReplayFault::StarsClaimed},
      {"a falling star left out", [&](SimPlay&) {}, ReplayFault::StarMissing},
      {"bomber without purchase", [&](SimPlay& p) { p = PlayLevel(kLevel, LevelCatalogue::PairOrder(kLevel), bomber); },
       ReplayFault::BomberUnpaid},
      {"shuffle without purchase", [&](SimPlay& p) { p = PlayLevel(kLevel, LevelCatalogue::PairOrder(kLevel), shuffle); },
       ReplayFault::WrongPicture},
      {"truncated", [&](SimPlay&) {}, ReplayFault::CompleteMisplaced},
      {"truncated, completed early", [&](SimPlay&) {}, ReplayFault::BoardNotEmpty},
      {"complete at another time", [&](SimPlay& p) { p.time += 1; }, ReplayFault::CompleteTime},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimPlay play = PlayLevel(kLevel, LevelCatalogue::PairOrder(kLevel));
    c.forge(play);
    Commands commands = play.record.Zuvo_Cmd_List();
    const std::string name = c.name;
    const size_t slide = FirstOf(base, TCmd_Type::MovePa);
    if (name == "missing slide") {
      commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(slide));
    } else if (name == "extra slide") {
      TCmd_Data extra = commands[slide];
      extra.Pa = extra.Pb;
      extra.Pb.x = std::min(9, extra.Pb.x + 1);
      commands.insert(commands.begin() + static_cast<std::ptrdiff_t>(slide + 1), extra);
    } else if (name == "teleporting tile") {
      commands[slide].Pb = {9 - commands[slide].Pb.x, 9 - commands[slide].Pb.y};
    } else if (name == "a burst of links after a long wait") {
      commands = Crowded(play).record.Zuvo_Cmd_List();
      play.time = commands.back().Time_Tick;
    } else if (name == "truncated") {
      commands.resize(HalfWay(commands));
    } else if (name == "truncated, completed early") {
      commands.resize(HalfWay(commands));
      TCmd_Data complete{0, commands.back().Time_Tick, TCmd_Type::Complete, {}, {}};
      commands.push_back(complete);
      play.time = complete.Time_Tick;
    } else if (name == "a falling star left out") {
      play = PlayLevel(7, LevelCatalogue::PairOrder(7), slow);
      commands = play.record.Zuvo_Cmd_List();
      commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(FirstOf(commands, TCmd_Type::FallStar0)));
      ++play.stars;
    } else if (name == "unjoinable pair" || name == "wrong picture" || name == "a cell without a tile") {
      commands = play.record.Zuvo_Cmd_List();
    }
    const int level = name == "more stars claimed" || name == "a falling star left out" ? 7 : kLevel;
    const ReplayResult r = ReplayRecord(Renumbered(commands), {play.stars, play.time}, Rules(level));
    EXPECT_EQ(r.fault, c.fault) << r.Reason();
  }
}

}  // namespace
}  // namespace quellor::server::testing

namespace quellor::server::testing {
namespace {

class Replayed_Submission : public ServerTest {
 protected:
  // Plays `level` alone and submits that play; the reply.
  // `elapsed`: the seconds between the play's request and its submission, by default
  // the play's own time.
  std::optional<TRet_Update_LeaderBoard> Submit(const std::string& session, int level, const SimPlay& play,
                                                int bombers_bought = 0, int64_t elapsed = -1) {
    TReq_Play_Game req;
    req.Level = level;
    req.Challenger_Id = -1;
    if (Send<TRet_Play_Game>(Port(), session, req)->Cmd_State != 2) return std::nullopt;
    for (int i = 0; i < bombers_bought; ++i) {
      TReq_Use_Hint bomber;
      bomber.Use_Hint = 10;
      Send<TRet_Use_Hint>(Port(), session, bomber);
    }
    now_ += elapsed >= 0 ? elapsed : static_cast<int64_t>(std::ceil(play.time));  // the play took its time
    TReq_Update_LeaderBoard submit;
    submit.Level = level;
    submit.Star = play.stars;
    submit.Play_Time = play.time;
    submit.Game_Data = play.record.Encode_Data();
    return Send<TRet_Update_LeaderBoard>(Port(), session, submit);
  }
  int Stars(const std::string& session) {
    return Send<TRet_Title_Data>(Port(), session, TReq_Title_Data{})->Owner_LeaderBoard_User_Data->Star;
  }
};

TEST_F(Replayed_Submission, AForgedPlayGetsTheOrdinaryReplyAndIsNeitherRankedNorKept) {
  int cheat_id = 0;
  const std::string cheat = LoginGuest("cheat", &cheat_id);
  const std::string other = LoginGuest("other");
  SimPlay forged = PlayLevel(8, LevelCatalogue::PairOrder(8));
  Commands commands = forged.record.Zuvo_Cmd_List();
  commands.erase(commands.begin() + static_cast<std::ptrdiff_t>(FirstOf(commands, TCmd_Type::MovePa)));
  forged.record.Clear();
  for (const auto& c : commands) {
    if (c.Cmd_Type == TCmd_Type::Zuvo) forged.record.Add_Zuvo(c.Time_Tick, c.Pa, c.Pb);
    if (c.Cmd_Type == TCmd_Type::MovePa) forged.record.Add_MovePa(c.Time_Tick, c.Pa, c.Pb);
    if (c.Cmd_Type == TCmd_Type::Complete) forged.record.Add_Complete(c.Time_Tick);
  }

  auto reply = Submit(cheat, 8, forged);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Owner_LeaderBoard_User_Data->Star, 0);
  EXPECT_EQ(reply->Owner_LeaderBoard_User_Data->Level, 0);
  EXPECT_EQ(server_->Referee()->Refused(ReplayFault::SlideMissing), 1);
  EXPECT_NE(HttpExchange(server_->AdminPort(), "GET", "/metrics")
                .body.find("quellor_refused_records_total{reason=\"replay: slide_missing\"} 1\n"),
            std::string::npos);
  EXPECT_EQ(Stars(cheat), 0);
  TReq_Play_Game against;
  against.Level = 8;
  against.Challenger_Id = 0;
  EXPECT_EQ(Send<TRet_Play_Game>(Port(), other, against)->Cmd_State, 2);  // no challenger offered

  // The same play, genuine, ranks.
  reply = Submit(cheat, 8, PlayLevel(8, LevelCatalogue::PairOrder(8)));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Owner_LeaderBoard_User_Data->Star, 3);
  EXPECT_EQ(server_->Referee()->RefusedTotal(), 1);
}

// A play cannot have lasted longer than the time since it was asked for (give or take
// the slack, 3 s by default), nor crowd its links; each refusal is counted by reason.
TEST_F(Replayed_Submission, APlayClaimingMoreTimeThanItHadOrCrowdedLinksIsNotRanked) {
  constexpr int kLevel = 600;
  const SimPlay play = PlayLevel(kLevel, LevelCatalogue::PairOrder(kLevel));
  const auto whole = static_cast<int64_t>(std::ceil(play.time));
  struct {
    const char* what;
    SimPlay play;
    int64_t elapsed;
    bool ranked;
  } cases[] = {
      {"submitted at once", play, 0, false},
      {"half its time after the request", play, whole / 2, false},
      {"4 s short of its time", play, whole - 4, false},
      {"3 s short of its time", play, whole - 3, true},
      {"its time after the request", play, whole, true},
      {"crowded links", Crowded(play), 100, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string s = LoginGuest("player-" + std::to_string(n++));
    ASSERT_TRUE(Submit(s, kLevel, c.play, 0, c.elapsed)) << c.what;
    EXPECT_EQ(Stars(s), c.ranked ? 3 : 0) << c.what;
  }
  const std::string metrics = HttpExchange(server_->AdminPort(), "GET", "/metrics").body;
  EXPECT_NE(metrics.find("quellor_refused_records_total{reason=\"result with more time than its play had\"} 3\n"),
            std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find("quellor_refused_records_total{reason=\"replay: link_burst\"} 1\n"), std::string::npos);
}

TEST_F(Replayed_Submission, ABomberCountsOnlyWhenBoughtDuringThePlay) {
  const std::string s = LoginGuest("a");
  SimOptions bomber;
  bomber.bomber_at = 1;
  const SimPlay play = PlayLevel(9, LevelCatalogue::PairOrder(9), bomber);
  ASSERT_TRUE(Submit(s, 9, play));
  EXPECT_EQ(Stars(s), 0);
  EXPECT_EQ(server_->Referee()->Refused(ReplayFault::BomberUnpaid), 1);
  ASSERT_TRUE(Submit(s, 9, play, 1));
  EXPECT_EQ(Stars(s), 3);
}

}  // namespace
}  // namespace quellor::server::testing
