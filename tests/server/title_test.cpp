// The title service through real posts: progress, rankings, challengers, hints and
// items, from login to a ranked submission.

#include <gtest/gtest.h>

#include "core/zuvo.h"
#include "core/zuvo_data.h"
#include "server/level_catalogue.h"
#include "server/title_service.h"
#include "server_client.h"

namespace quellor::server::testing {
namespace {

using Title = ServerTest;

// The challenger argument selects the kind of play: -1 plays alone, 0 asks who could be
// challenged, and a positive number names one player. Level 0 asks for the player's next level. In
// the answers below, Cmd_State 0 is a refusal, 1 an offer of challengers, 2 a play alone, 3 a play
// against a stored record and 4 a play against somebody who has no record of the level.
std::optional<TRet_Play_Game> Play(uint16_t port, const std::string& session, int level, int challenger) {
  TReq_Play_Game req;
  req.Level = level;
  req.Challenger_Id = challenger;
  return Send<TRet_Play_Game>(port, session, req);
}

// Pages count from 0 and hold 1000 levels, while levels count from 1. Level n is therefore entry
// (n - 1) % 1000 of page (n - 1) / 1000: level 2501 is entry 500 of page 2.
std::optional<TRet_Level_Page_Data> Page(uint16_t port, const std::string& session, int page) {
  TReq_Level_Page_Data req;
  req.Page = page;
  return Send<TRet_Level_Page_Data>(port, session, req);
}

TEST_F(Title, TitleDataOfANewPlayer) {
  const std::string s = LoginGuest("a");
  auto t = Send<TRet_Title_Data>(Port(), s, TReq_Title_Data{});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Total_Level_Count, 3000);
  ASSERT_EQ(t->Level_Page_Data_ary->size(), 3u);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ((*t->Level_Page_Data_ary)[static_cast<size_t>(p)].Page, p);
    EXPECT_EQ((*t->Level_Page_Data_ary)[static_cast<size_t>(p)].Level_Pass_CC, 0);
  }
  // A player counts in the rankings from login on, before any level is cleared, so the only player
  // there is has place 0 in both of them.
  EXPECT_EQ(t->Total_LeaderBoard_User_Count, 1);
  EXPECT_EQ(t->Owner_LeaderBoard_User_Data->Idx, 0);
  EXPECT_EQ(t->Owner_LeaderBoard_User_Win_Data->Idx, 0);

  auto page = Page(Port(), s, 0);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->Unlocked_ary->size(), 1000u);
  // Only level 1 is open at the start. The entry after it, level 2, stays closed until level 1 is
  // cleared.
  EXPECT_EQ((*page->Unlocked_ary)[0], 1);
  EXPECT_EQ((*page->Unlocked_ary)[1], 0);
  EXPECT_EQ(page->Star_ary->size(), 1000u);
  EXPECT_EQ(page->Play_Time_ary->size(), 1000u);
  EXPECT_EQ(page->Winner_ary->size(), 1000u);
  // A page past the last one, or a negative one, is answered with empty arrays instead of an error
  // status.
  EXPECT_EQ(Page(Port(), s, 3)->Unlocked_ary->size(), 0u);
  EXPECT_EQ(Page(Port(), s, -1)->Unlocked_ary->size(), 0u);
}

class TitleMemo : public ServerTest {
  void Configure(GameServerSettings& s) override { s.service.title_memo = "Welcome back!"; }
};

TEST_F(TitleMemo, TitleDataCarriesTheMemo) {
  EXPECT_EQ(Send<TRet_Title_Data>(Port(), LoginGuest("a"), TReq_Title_Data{})->Title_Memo, "Welcome back!");
}

TEST_F(Title, ClearingALevelUnlocksTheNextAndKeepsTheBest) {
  const std::string s = LoginGuest("a");
  auto played = Play(Port(), s, 0, -1);  // the next level of a new player is 1
  ASSERT_TRUE(played);
  EXPECT_EQ(played->Cmd_State, 2);
  EXPECT_EQ(played->Level, 1);

  ASSERT_TRUE(Clear(s, 1, 2, 8.0f));
  ASSERT_TRUE(Clear(s, 1, 1, 7.0f));  // faster, fewer stars: best of each kept
  auto page = Page(Port(), s, 0);
  // Stars and time are kept independently: the 2 stars come from the first clear and the 7 seconds
  // from the second, so the pair shown need not belong to one play.
  EXPECT_EQ((*page->Star_ary)[0], 2);
  EXPECT_FLOAT_EQ((*page->Play_Time_ary)[0], 7.0f);
  EXPECT_EQ((*page->Unlocked_ary)[1], 1);
  EXPECT_EQ((*page->Unlocked_ary)[2], 0);
  EXPECT_EQ(Play(Port(), s, 0, -1)->Level, 2);

  // A locked level may be played (after a video); clearing it opens the one after.
  ASSERT_TRUE(Clear(s, 5, 3, 20.0f));
  page = Page(Port(), s, 0);
  // Entries 4 and 5 are levels 5 and 6. Level 4 remains closed, because a clear opens the level
  // itself and the one after it but fills no gap before it.
  EXPECT_EQ((*page->Unlocked_ary)[4], 1);
  EXPECT_EQ((*page->Unlocked_ary)[5], 1);
  EXPECT_EQ((*page->Unlocked_ary)[3], 0);
  // The next level is the lowest one not yet cleared, not the one after the highest clear;
  // otherwise this would be 6.
  EXPECT_EQ(Play(Port(), s, 0, -1)->Level, 2);

  ASSERT_TRUE(Clear(s, 2500, 1, 30.0f));
  auto t = Send<TRet_Title_Data>(Port(), s, TReq_Title_Data{});
  // Levels 1 and 5 make two passes on the first page. Level 2500 falls on the third, since 2499 /
  // 1000 is 2.
  EXPECT_EQ((*t->Level_Page_Data_ary)[0].Level_Pass_CC, 2);
  EXPECT_EQ((*t->Level_Page_Data_ary)[1].Level_Pass_CC, 0);
  EXPECT_EQ((*t->Level_Page_Data_ary)[2].Level_Pass_CC, 1);
  EXPECT_EQ((*Page(Port(), s, 2)->Unlocked_ary)[500], 1);  // level 2501
  // The last level has no successor to open, and clearing it must still succeed. The title data in
  // t was fetched before this clear, so the totals below leave it out.
  ASSERT_TRUE(Clear(s, 3000, 1, 30.0f));
  // Totals add up the best of each level: 2 + 3 + 1 stars and 7 + 20 + 30 seconds. Level is the
  // highest one cleared, whatever gaps lie below it.
  EXPECT_EQ(t->Owner_LeaderBoard_User_Data->Star, 6);
  EXPECT_EQ(t->Owner_LeaderBoard_User_Data->Level, 2500);
  EXPECT_FLOAT_EQ(t->Owner_LeaderBoard_User_Data->Play_Time, 57.0f);
}

TEST_F(Title, PlayRefusesLevelsThatDoNotExist) {
  const std::string s = LoginGuest("a");
  // One past the catalogue, a negative number and a very large one. Zero is absent from the list
  // because it is a valid request for the next level.
  for (int level : {3001, -3, 1 << 30}) {
    auto ret = Play(Port(), s, level, -1);
    ASSERT_TRUE(ret);
    EXPECT_EQ(ret->Cmd_State, 0) << level;
  }
  TReq_Play_Game bad;
  bad.Level = 1;
  // The lowest challenger number with a meaning is -1. Anything below it is a malformed request
  // and gets status 400, whereas an unknown level gets a normal answer with Cmd_State 0.
  bad.Challenger_Id = -2;
  EXPECT_EQ(StatusOf(Port(), s, bad), 400u);
}

TEST_F(Title, SubmissionsAreCheckedBeforeAnythingIsKept) {
  const std::string s = LoginGuest("a");
  // A play is opened first, so the refusals below cannot be put down to a missing play.
  ASSERT_EQ(Play(Port(), s, 1, -1)->Cmd_State, 2);
  TZuvo_Data long_record;
  // One command more than the limit of 1000. The times rise steadily, so their order gives no
  // reason to refuse the record.
  for (int i = 0; i < 1001; ++i) long_record.Add_Zuvo(static_cast<float>(i), {0, 0}, {1, 0});
  TZuvo_Data backwards;
  backwards.Add_Zuvo(5.0f, {0, 0}, {1, 0});
  backwards.Add_Complete(4.0f);
  // Each row is posted as a submission of its own, and its label is printed if the status is not
  // 400. The data is optional so that a record left out and a record sent as an empty string are
  // two separate cases.
  struct {
    const char* what;
    int level, star;
    float time;
    std::optional<std::string> data;
    int state;
  } cases[] = {
      {"no record", 1, 3, 10.0f, std::nullopt, 0},
      {"record that does not decode", 1, 3, 10.0f, std::string("hello"), 0},
      {"empty record", 1, 3, 10.0f, std::string(""), 0},
      {"bad command field", 1, 3, 10.0f, std::string("[Data]\r\n0=1,abc,0,0,1,0\r\n"), 0},
      {"cell off the board", 1, 3, 10.0f, std::string("[Data]\r\n0=1,1.5,0,0,10,0\r\n"), 0},
      {"gap in the keys", 1, 3, 10.0f, std::string("[Data]\r\n0=6,1\r\n2=6,2\r\n"), 0},
      {"more than 1000 commands", 1, 3, 10.0f, long_record.Encode_Data(), 0},
      {"time going backwards", 1, 3, 10.0f, backwards.Encode_Data(), 0},
      {"no such level", 3001, 3, 10.0f, Record(10.0f), 0},
      {"four stars", 1, 4, 10.0f, Record(10.0f), 0},
      {"endless time", 1, 3, std::numeric_limits<float>::infinity(), Record(10.0f), 0},
      {"not a number", 1, 3, std::numeric_limits<float>::quiet_NaN(), Record(10.0f), 0},
      {"no time", 1, 3, 0.0f, Record(10.0f), 0},
      {"unknown game state", 1, 3, 10.0f, Record(10.0f), 2},
  };
  for (const auto& c : cases) {
    TReq_Update_LeaderBoard req;
    req.Level = c.level;
    req.Star = c.star;
    req.Play_Time = c.time;
    req.Game_Data = c.data;
    req.Game_State = c.state;
    EXPECT_EQ(StatusOf(Port(), s, req), 400u) << c.what;
  }
  // Level 1 has an open play, so a refused submission that was stored all the same would show up
  // here as stars.
  EXPECT_EQ((*Page(Port(), s, 0)->Star_ary)[0], 0);

  // A well-formed result without a play to refer to ranks nothing.
  TReq_Update_LeaderBoard stray;
  // Level 9 was never opened with Play. The submission is answered normally rather than with an
  // error, but neither the ranking nor the level's entry on the page changes.
  stray.Level = 9;
  stray.Star = 3;
  stray.Play_Time = 10.0f;
  stray.Game_Data = Record(10.0f);
  auto ret = Send<TRet_Update_LeaderBoard>(Port(), s, stray);
  ASSERT_TRUE(ret);
  EXPECT_EQ(ret->Owner_LeaderBoard_User_Data->Star, 0);
  EXPECT_EQ((*Page(Port(), s, 0)->Star_ary)[8], 0);
}

// A pair, its slide, a star and the completion, as the game records them.
TZuvo_Data Short_Record() {
  TZuvo_Data r;
  r.Add_Zuvo(1.5f, {0, 0}, {1, 0});
  r.Add_MovePa(1.5f, {2, 0}, {1, 0});
  r.Add_FallStar2(2.0f);
  r.Add_Complete(3.25f);
  return r;
}

TEST(RecordCheck, AcceptsWhatTheGameRecords) {
  const TZuvo_Data r = Short_Record();
  EXPECT_TRUE(IsWellFormedRecord(r.Encode_Data(), 1000));
  EXPECT_FALSE(IsWellFormedRecord(r.Encode_Data(), 3));
}

// A submission is read once: the commands the referee judges and the text stored for
// challengers must be one record, whatever form the text came in.
TEST(RecordCheck, TheJudgedCommandsAreTheStoredText) {
  const TZuvo_Data r = Short_Record();
  const std::string text = r.Encode_Data();
  const std::string reordered = "[Data]\r\n3=6,3.250\r\n1=2,1.5,2,0,1,0\r\n0=1,1.5,0,0,1,0\r\n2=5,2\r\n";
  for (const std::string& submitted : {text, reordered}) {
    const auto parsed = ParseSubmittedRecord(submitted, 1000);
    ASSERT_TRUE(parsed) << submitted;
    EXPECT_EQ(parsed->text, text);
    TZuvo_Data stored;
    stored.Decode_Data(parsed->text);
    ASSERT_EQ(parsed->commands.size(), stored.Zuvo_Cmd_List().size());
    for (size_t i = 0; i < parsed->commands.size(); ++i) {
      const TCmd_Data &a = parsed->commands[i], &b = stored.Zuvo_Cmd_List()[i];
      EXPECT_EQ(a.Idx, b.Idx);
      EXPECT_EQ(a.Cmd_Type, b.Cmd_Type);
      EXPECT_EQ(a.Time_Tick, b.Time_Tick);
      EXPECT_EQ(a.Pa, b.Pa);
      EXPECT_EQ(a.Pb, b.Pb);
    }
  }
}

// What a challenger is handed is the record's commands in the game's own form, never
// what else came with them; a record that is mostly something else is refused.
TEST_F(Title, RecordsAreStoredInTheirOwnFormAndWithinALimit) {
  int alice_id = 0;
  const std::string alice = LoginGuest("alice", &alice_id);
  const std::string bob = LoginGuest("bob");
  const SimPlay play = GenuinePlay(6, 3, 8.5f);
  const std::string canonical = play.record.Encode_Data();
  // The same commands, last first, the time of Complete written with a zero more,
  // and a section of something else after them.
  std::vector<std::string> lines;
  for (size_t at = canonical.find("\r\n") + 2; at < canonical.size();) {
    const size_t end = canonical.find("\r\n", at);
    lines.push_back(canonical.substr(at, end - at));
    at = end + 2;
  }
  std::string reordered = "[Data]\r\n";
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    reordered += (it->find("=6,8.5") != std::string::npos ? *it + "0" : *it) + "\r\n";
  reordered += "\r\n[Other]\r\nnote=kept by no one\r\n";
  auto submit = [&](const std::string& data) {
    EXPECT_EQ(Play(Port(), alice, 6, -1)->Cmd_State, 2);
    now_ += 9;
    TReq_Update_LeaderBoard req;
    req.Level = 6;
    req.Star = 3;
    req.Play_Time = 8.5f;
    req.Game_Data = data;
    return StatusOf(Port(), alice, req);
  };
  EXPECT_EQ(submit(canonical + "[Junk]\r\nx=" + std::string(50'000, 'j') + "\r\n"), 400u);  // over 48 KiB
  EXPECT_EQ(submit(canonical + "[Junk]\r\nx=" + std::string(2'000, 'j') + "\r\n"), 400u);   // mostly junk
  EXPECT_EQ(submit(reordered), 200u);
  auto against = Play(Port(), bob, 6, alice_id);
  ASSERT_TRUE(against);
  EXPECT_EQ(against->Cmd_State, 3);
  EXPECT_EQ(against->Challenger_Game_Data, canonical);
  EXPECT_EQ(CanonicalRecord(canonical, 1000), canonical);
  TZuvo_Data many;
  for (int i = 0; i < 1000; ++i) many.Add_Zuvo(static_cast<float>(i) + 0.123456f, {9, 9}, {9, 8});
  EXPECT_LE(many.Encode_Data().size(), kMax_Record_Bytes);  // the longest record the game writes fits
  EXPECT_TRUE(CanonicalRecord(many.Encode_Data(), 1000));
}

TEST_F(Title, ChallengersAndTheWinRanking) {
  int alice_id = 0, bob_id = 0, carol_id = 0;
  const std::string alice = LoginGuest("alice", &alice_id);
  const std::string bob = LoginGuest("bob", &bob_id);
  const std::string carol = LoginGuest("carol", &carol_id);

  // Nobody has a record of level 3 yet: asking for challengers plays alone.
  EXPECT_EQ(Play(Port(), alice, 3, 0)->Cmd_State, 2);
  ASSERT_TRUE(Clear(alice, 3, 3, 15.0f));

  auto offer = Play(Port(), bob, 3, 0);
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->Cmd_State, 1);
  ASSERT_EQ(offer->Challenger_User_Data_ary->size(), 1u);
  EXPECT_EQ((*offer->Challenger_User_Data_ary)[0].User_Data->Id, alice_id);
  EXPECT_EQ((*offer->Challenger_User_Data_ary)[0].Level, 3);
  EXPECT_EQ(Play(Port(), alice, 3, 0)->Cmd_State, 2);  // never oneself

  auto against = Play(Port(), bob, 3, alice_id);
  ASSERT_TRUE(against);
  EXPECT_EQ(against->Cmd_State, 3);
  ASSERT_EQ(against->Challenger_User_Data_ary->size(), 1u);
  TZuvo_Data record;
  record.Decode_Data(against->Challenger_Game_Data);
  EXPECT_FLOAT_EQ(record.Complete_Time(), 15.0f);
  TZuvo zuvo;
  zuvo.Decode_Data(against->Data);
  EXPECT_EQ(static_cast<int>(zuvo.Pa_ary.size()), LevelCatalogue::TileCount(3));

  TReq_Update_LeaderBoard win;
  win.Level = 3;
  win.Star = 3;
  win.Play_Time = 12.0f;
  win.Game_Data = GenuinePlay(3, 3, 12.0f).record.Encode_Data();
  win.Game_State = 1;
  now_ += 12;
  auto ranked = Send<TRet_Update_LeaderBoard>(Port(), bob, win);
  ASSERT_TRUE(ranked);
  EXPECT_EQ(ranked->Owner_LeaderBoard_User_Win_Data->Win, 1);
  EXPECT_EQ(ranked->Owner_LeaderBoard_User_Win_Data->Idx, 0);
  EXPECT_EQ(ranked->Total_LeaderBoard_User_Win_Count, 3);
  // Same stars and level as alice, less time: bob ranks first.
  EXPECT_EQ(ranked->Owner_LeaderBoard_User_Data->Idx, 0);
  EXPECT_EQ((*Page(Port(), bob, 0)->Winner_ary)[2], 1);

  // A won flag without a challenge counts for nothing.
  ASSERT_TRUE(Clear(carol, 4, 1, 9.0f, -1, 1));
  TReq_LeaderBoard_Data1 row;
  row.Idx = 2;
  auto last = Send<TRet_LeaderBoard_Data1>(Port(), carol, row);
  ASSERT_TRUE(last->Rank_Data);
  EXPECT_EQ(last->Rank_Data->Win, 0);

  // A player without a record of the level: the play counts as won.
  EXPECT_EQ(Play(Port(), alice, 4, bob_id)->Cmd_State, 4);
  EXPECT_EQ(Play(Port(), alice, 4, 999999)->Cmd_State, 0);  // nobody of that id
}

TEST_F(Title, WinsCountOncePerLevelAndChallengerAndNeverAgainstOneself) {
  int alice_id = 0, bob_id = 0, carol_id = 0;
  const std::string alice = LoginGuest("alice", &alice_id);
  LoginGuest("bob", &bob_id);
  LoginGuest("carol", &carol_id);
  auto wins = [&] { return Send<TRet_Title_Data>(Port(), alice, TReq_Title_Data{})->Owner_LeaderBoard_User_Win_Data->Win; };

  // Oneself as the challenger: refused as for nobody, and no ticket to win with.
  EXPECT_EQ(Play(Port(), alice, 5, alice_id)->Cmd_State, 0);
  TReq_Update_LeaderBoard submit;
  submit.Level = 5;
  submit.Star = 3;
  submit.Play_Time = 9.0f;
  submit.Game_Data = GenuinePlay(5, 3, 9.0f).record.Encode_Data();
  submit.Game_State = 1;
  ASSERT_TRUE(Send<TRet_Update_LeaderBoard>(Port(), alice, submit));
  EXPECT_EQ(wins(), 0);

  // Bob has no record of level 5: a won play counts, once; carol is another challenger.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Play(Port(), alice, 5, bob_id)->Cmd_State, 4);
    now_ += 9;
    ASSERT_TRUE(Send<TRet_Update_LeaderBoard>(Port(), alice, submit));
  }
  EXPECT_EQ(wins(), 1);
  ASSERT_EQ(Play(Port(), alice, 5, carol_id)->Cmd_State, 4);
  now_ += 9;
  ASSERT_TRUE(Send<TRet_Update_LeaderBoard>(Port(), alice, submit));
  EXPECT_EQ(wins(), 2);
}

// Against a record, the win is the server's to decide from both records: only a play
// that completed strictly sooner wins, whatever the submission claims; any other is
// ranked as an ordinary play.
TEST_F(Title, AChallengeIsWonOnlyByAFasterRecord) {
  constexpr int kLevel = 600;
  int alice_id = 0;
  const std::string alice = LoginGuest("alice", &alice_id);
  const std::string bob = LoginGuest("bob");
  ASSERT_TRUE(Clear(alice, kLevel, 3, 27.0f));
  const std::string alices = Play(Port(), bob, kLevel, alice_id)->Challenger_Game_Data.value_or("");
  ASSERT_FALSE(alices.empty());
  struct {
    const char* what;
    float time;
    std::string record;
    int wins_after;
  } cases[] = {
      {"slower, claimed as won", 81.0f, GenuinePlay(kLevel, 3, 81.0f).record.Encode_Data(), 0},
      {"the challenger's own record copied back", 27.0f, alices, 0},
      {"faster", 20.0f, GenuinePlay(kLevel, 3, 20.0f).record.Encode_Data(), 1},
      {"faster again: the win was counted", 19.0f, GenuinePlay(kLevel, 3, 19.0f).record.Encode_Data(), 1},
  };
  for (const auto& c : cases) {
    auto against = Play(Port(), bob, kLevel, alice_id);
    ASSERT_TRUE(against);
    ASSERT_EQ(against->Cmd_State, 3) << c.what;
    now_ += 100;
    TReq_Update_LeaderBoard submit;
    submit.Level = kLevel;
    submit.Star = 3;
    submit.Play_Time = c.time;
    submit.Game_Data = c.record;
    submit.Game_State = 1;
    auto ranked = Send<TRet_Update_LeaderBoard>(Port(), bob, submit);
    ASSERT_TRUE(ranked) << c.what;
    EXPECT_EQ(ranked->Owner_LeaderBoard_User_Win_Data->Win, c.wins_after) << c.what;
    EXPECT_EQ(ranked->Owner_LeaderBoard_User_Data->Star, 3) << c.what;  // ranked all the same
    auto page = Page(Port(), bob, 0);
    EXPECT_EQ((*page->Winner_ary)[kLevel - 1], c.wins_after) << c.what;
    EXPECT_EQ((*page->Star_ary)[kLevel - 1], 3) << c.what;
  }
}

TEST_F(Title, LevelRankingOrder) {
  int ids[4];
  std::string s[4];
  for (int i = 0; i < 4; ++i) s[i] = LoginGuest("p" + std::to_string(i), &ids[i]);
  // p0: 3 stars on level 1.  p1: 3 stars, level 2 (2 + 1).  p2: 3 stars on level 1,
  // faster than p0.  p3: nothing.  p4 would tie p2 exactly but come later.
  Clear(s[0], 1, 3, 12.0f);
  Clear(s[1], 1, 2, 8.0f);
  Clear(s[1], 2, 1, 7.0f);
  now_ += 5;
  Clear(s[2], 1, 3, 10.0f);
  // All of the first three have 3 stars. The higher level puts p1 in front although its 15 seconds
  // in total are the longest; then 10 seconds beat 12. With no stars, p3 still has the last row.
  const int expected[] = {ids[1], ids[2], ids[0], ids[3]};
  for (int idx = 0; idx < 4; ++idx) {
    TReq_LeaderBoard_Data req;
    req.Idx = idx;
    auto ret = Send<TRet_LeaderBoard_Data>(Port(), s[0], req);
    ASSERT_TRUE(ret && ret->Rank_Data) << idx;
    EXPECT_EQ(ret->Rank_Data->Idx, idx);
    EXPECT_EQ(ret->Rank_Data->User_Data->Id, expected[idx]) << idx;
  }
  // Four players fill rows 0 to 3. A row outside them gets an answer without Rank_Data rather than
  // an error status.
  for (int idx : {4, -1}) {
    TReq_LeaderBoard_Data req;
    req.Idx = idx;
    EXPECT_FALSE(Send<TRet_LeaderBoard_Data>(Port(), s[0], req)->Rank_Data) << idx;
  }
  // An exact tie goes to who got there first.
  const std::string late = LoginGuest("late");
  // Moves the clock so that the two equal results carry different times. The late player then
  // lands behind p2 and ahead of p0, which is place 2.
  now_ += 5;
  Clear(late, 1, 3, 10.0f);
  auto t = Send<TRet_Title_Data>(Port(), late, TReq_Title_Data{});
  EXPECT_EQ(t->Owner_LeaderBoard_User_Data->Idx, 2);
}

TEST_F(Title, HintsAndItems) {
  const std::string s = LoginGuest("a");
  TReq_Use_Hint spend;
  spend.Use_Hint = 10;
  // A new player starts with 30 hints, as 20 are left after spending 10.
  EXPECT_EQ(Send<TRet_Use_Hint>(Port(), s, spend)->Hints, 20);
  EXPECT_EQ(Send<TRet_Use_Hint>(Port(), s, spend)->Hints, 10);
  EXPECT_EQ(Send<TRet_Use_Hint>(Port(), s, spend)->Hints, 0);
  EXPECT_EQ(Send<TRet_Use_Hint>(Port(), s, spend)->Hints, 0);  // not covered: nothing taken
  // Spending nothing is a malformed request with status 400, unlike spending more than the
  // balance, which is answered with the balance unchanged.
  spend.Use_Hint = 0;
  EXPECT_EQ(StatusOf(Port(), s, spend), 400u);

  TReq_Buy_Item free;
  free.Item_Type = "Free_Hints";
  // Each free grant adds 5 hints to the empty balance, so ten of them reach 50. The eleventh on
  // the same day is answered normally but adds nothing.
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(Send<TRet_Buy_Item>(Port(), s, free)->Hints, 5 * i);
  auto capped = Send<TRet_Buy_Item>(Port(), s, free);
  EXPECT_EQ(capped->Hints, 50);  // ten a day
  EXPECT_EQ(capped->Item_Type, "Free_Hints");
  // A full day later the daily count starts afresh, while the hints already held are kept: 50 + 5.
  now_ += 24 * 3600;
  EXPECT_EQ(Send<TRet_Buy_Item>(Port(), s, free)->Hints, 55);

  TReq_Buy_Item paid;
  paid.Item_Type = "Remove_AD";
  // Asking for this item changes nothing: the answer carries the player's present state, with the
  // flag and the time still 0.
  auto unchanged = Send<TRet_Buy_Item>(Port(), s, paid);
  EXPECT_EQ(unchanged->Remove_AD_Flag, 0);
  EXPECT_EQ(unchanged->Remove_AD_Time, 0);
  EXPECT_EQ(unchanged->Hints, 55);

  TReq_Buy_Item day;
  day.Item_Type = "Free_Remove_AD";
  auto removed = Send<TRet_Buy_Item>(Port(), s, day);
  // The free variant sets an end time one day ahead and leaves the flag at 0, so the flag alone
  // does not tell whether advertisements are off.
  EXPECT_EQ(removed->Remove_AD_Flag, 0);
  EXPECT_EQ(removed->Remove_AD_Time, now_.load() + 24 * 3600);
  TReq_Login login;
  login.Device_Id = "a";
  // Logging in again from the same device finds the same player, which shows that the end time and
  // the hints are stored with the player and not with the session.
  auto again = Send<TRet_Login>(Port(), "", login);
  EXPECT_EQ(again->Remove_AD_Time, now_.load() + 24 * 3600);
  EXPECT_EQ(again->Remove_AD_Day, 1);
  EXPECT_EQ(again->Hints, 55);
}

}  // namespace
}  // namespace quellor::server::testing
