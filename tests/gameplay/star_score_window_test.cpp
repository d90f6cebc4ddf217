// The result window as a player meets it: a cleared board is submitted with the record
// the play produced, the stars count in, the place comes from the reply, each button
// goes its way, a failed submission takes the disconnect path, and board after board
// leaves nothing behind.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/helper_ads.h"
#include "base/text_datas.h"
#include "engine/ad_service.h"
#include "challenge_fixture.h"
#include "engine/audio_system.h"
#include "engine/button.h"
#include "engine/particle_effect.h"
#include "engine/text.h"
#include "engine/tween_runner.h"
#include "engine/world.h"
#include "gameplay/fx_camera.h"
#include "gameplay/pause_game_window.h"
#include "gameplay/play_stand_in.h"
#include "gameplay/star_score_window.h"
#include "net/level_datas.h"

namespace {

std::string Text(int n) { return TText_Datas::Instance().Get_Menu_Text(n); }

std::string Reply(int total, int idx, int star, int win_total = 9, int win_idx = 2, int wins = 4) {
  return R"({"Total_LeaderBoard_User_Count":)" + std::to_string(total) +
         R"(,"Owner_LeaderBoard_User_Data":{"Idx":)" + std::to_string(idx) +
         R"(,"User_Data":{"Id":1,"NickName":"Me"},"Level":1,"Star":)" + std::to_string(star) +
         R"(,"Play_Time":3},"Total_LeaderBoard_User_Win_Count":)" + std::to_string(win_total) +
         R"(,"Owner_LeaderBoard_User_Win_Data":{"Idx":)" + std::to_string(win_idx) +
         R"(,"User_Data":{"Id":1,"NickName":"Me"},"Win":)" + std::to_string(wins) + R"(,"Play_Time":3}})";
}

class StarScoreWindow : public ChallengeFixture {
 protected:
  // Clears a board of one pair and waits for the result window.
  void Clear_Board() {
    Tap_Cell(4, 4);
    Tap_Cell(5, 4);
    ASSERT_TRUE(Run_Until([] { return TStar_Score_Window::Is_Active(); }, 600));
  }
  TStar_Score_Window* Result() const { return TStar_Score_Window::Instance(); }
  // The index of the last post of that job.
  size_t Post_Of(const std::string& job) const {
    const auto jobs = Sent_Jobs();
    for (size_t i = jobs.size(); i-- > 0;)
      if (jobs[i] == job) return i;
    ADD_FAILURE() << "no " << job;
    return 0;
  }
  void Answer(size_t post, const std::string& cmd) {
    poster->Complete(post, 200, Body("TTitle_Service", "TRet_Update_LeaderBoard", cmd));
  }
  const std::vector<TCell> kPair{{4, 4}, {5, 4}};
  // What the play window's actions ask of the title flow, written into went.
  static void Note_Where_It_Goes(std::string& went) {
    TPlay_Stand_In::On_Title_Data = [&went] { went = "title"; };
    TPlay_Stand_In::On_Play_Level = [&went](int level) { went = "play " + std::to_string(level); };
  }
  // A one-pair board cleared and answered, until the result window offers that button.
  void Until_Result_Button(const char* button) {
    Start(1, kPair);
    Clear_Board();
    Answer(Post_Of("TReq_Update_LeaderBoard"), Reply(50, 7, 12));
    ASSERT_TRUE(Run_Until([&] { return h->IsActive(button); }, 300));
  }
  // Three rows of pairs side by side.
  static std::vector<TCell> Rows_Of_Pairs() {
    std::vector<TCell> cells;
    for (int y = 3; y < 6; ++y)
      for (int x = 2; x < 8; ++x) cells.push_back({x, y});
    return cells;
  }
};

TEST_F(StarScoreWindow, SubmitsTheRecordThePlayProducedAndShowsThePlaceFromTheReply) {
  Start(1, kPair);
  Clear_Board();
  const size_t post = Post_Of("TReq_Update_LeaderBoard");
  const auto sent = nlohmann::json::parse(Sent_Cmd(post));
  TZuvo_Data submitted;
  submitted.Decode_Data(sent.at("Game_Data").get<std::string>());
  ASSERT_EQ(submitted.Zuvo_Cmd_List().size(), TZuvo_Data::Instance1().Zuvo_Cmd_List().size());
  for (size_t i = 0; i < submitted.Zuvo_Cmd_List().size(); ++i) {
    const TCmd_Data &a = submitted.Zuvo_Cmd_List()[i], &b = TZuvo_Data::Instance1().Zuvo_Cmd_List()[i];
    EXPECT_EQ(a.Cmd_Type, b.Cmd_Type);
    EXPECT_EQ(a.Pa, b.Pa);
    EXPECT_EQ(a.Pb, b.Pb);
    EXPECT_NEAR(a.Time_Tick, b.Time_Tick, 1e-5);
  }
  EXPECT_EQ(submitted.Zuvo_Cmd_List().front().Cmd_Type, TCmd_Type::Zuvo);
  EXPECT_EQ(sent.at("Level").get<int>(), 1);
  EXPECT_EQ(sent.at("Star").get<int>(), window->Star());
  EXPECT_NEAR(sent.at("Play_Time").get<float>(), window->Play_Time(), 1e-4);
  EXPECT_EQ(sent.at("Game_State").get<int>(), 0);

  // Until the reply the window waits; no button, no place.
  h->StepSeconds(4);
  EXPECT_TRUE(h->IsActive("Waiting_Image"));
  EXPECT_FALSE(h->IsActive("Next_Button"));
  Answer(post, Reply(50, 7, 12));
  h->Step(2);
  EXPECT_EQ(h->TextOf("Rank_Image_Text"), TText_Datas::Format(Text(35), {"50", "8"}));
  EXPECT_EQ(h->TextOf("Play_Win_Text0"), Text(192));
  EXPECT_FALSE(h->IsActive("Play_Win_Text1"));
  // Level 1: the buttons after 3 s and no advert.
  h->StepSeconds(2.9f);
  EXPECT_FALSE(h->IsActive("Next_Button"));
  h->StepSeconds(0.2f);
  EXPECT_TRUE(h->IsActive("Next_Button"));
  EXPECT_FALSE(h->IsActive("Waiting_Image"));
  EXPECT_FALSE(Result()->Interstitial_Asked());
}

// The play just cleared counts for the level's best at once: a retry's pause window
// shows it before any new title data.
TEST_F(StarScoreWindow, AnAcknowledgedClearIsTheLevelsBestAtOnce) {
  ASSERT_TRUE(TLevel_Datas::Instance().Total_CC(10));
  auto record = TLevel_Datas::Instance().Get_Level_Data(1);
  ASSERT_NE(record, nullptr);
  record->Play_Time = 99;
  record->Star = 0;
  Start(1, kPair);
  Clear_Board();
  const float played = Result()->Play_Time();
  ASSERT_GT(played, 0);
  EXPECT_FLOAT_EQ(record->Play_Time, 99) << "nothing counts before the server answers";
  Answer(Post_Of("TReq_Update_LeaderBoard"), Reply(50, 7, 12));
  h->Step(2);
  EXPECT_FLOAT_EQ(record->Play_Time, played);
  EXPECT_EQ(record->Star, Result()->Star());
  TPause_Game_Window::Instance()->Show(nullptr, nullptr, nullptr);
  h->Step();
  engine::Text shown;
  shown.SetText(TPause_Game_Window::Print_Timer(played));
  EXPECT_EQ(h->TextOf("You_Time_Text"), shown.ShownText());
  // A slower clear later keeps the best.
  TLevel_Datas::Instance().Note_Cleared(1, 0, played + 10);
  EXPECT_FLOAT_EQ(record->Play_Time, played);
  EXPECT_EQ(record->Star, Result()->Star());
}

// The counter rises one per star shown, only while the server's total is above it.
TEST_F(StarScoreWindow, TheStarsCountInUpToTheServersTotal) {
  Start(1, kPair);
  Clear_Board();
  const size_t post = Post_Of("TReq_Update_LeaderBoard");
  // The window was told 10 stars before; the reply says 12 before the first star pops.
  Result()->Show(2, 3, 12.5f, 10, nullptr, nullptr, nullptr);
  Answer(Post_Of("TReq_Update_LeaderBoard"), Reply(50, 7, 12));
  (void)post;
  std::vector<std::string> counts;
  for (int i = 0; i < 90; ++i) {
    h->Step();
    const std::string c = h->TextOf("Old_Stars_Text");
    if (counts.empty() || counts.back() != c) counts.push_back(c);
  }
  EXPECT_EQ(counts, (std::vector<std::string>{"10", "11", "12"}));
  EXPECT_TRUE(h->IsActive("Confetti_FX"));
}

// Whether `o` is `name` or inside it.
bool Under(const engine::GameObject& o, std::string_view name) {
  for (const engine::GameObject* p = &o; p; p = p->Parent())
    if (p->Name() == name) return true;
  return false;
}

// The confetti falls over the backdrop and behind the card: every emitter is drawn
// before the first of the card's texts and buttons.
TEST_F(StarScoreWindow, ConfettiIsDrawnBehindTheCardsTextsAndButtons) {
  Until_Result_Button("Next_Button");
  ASSERT_TRUE(h->IsActive("Confetti_FX"));
  int order = 0, last_confetti = -1, first_card_text = -1, emitters = 0;
  h->GetEngine().Scene().VisitDrawOrder([&](engine::GameObject& o) {
    ++order;
    if (Under(o, "Confetti_FX") && o.GetComponent<engine::ParticleEffect>()) {
      last_confetti = order;
      ++emitters;
    }
    const bool text_or_button = o.GetComponent<engine::Text>() || o.GetComponent<engine::Button>();
    if (first_card_text < 0 && Under(o, "Score_Panel") && text_or_button) first_card_text = order;
  });
  ASSERT_GT(emitters, 0);
  ASSERT_GT(first_card_text, 0);
  EXPECT_LT(last_confetti, first_card_text);
}

struct TButton_Case {
  const char* button;
  const char* went;  // what the play window's actions asked of the title flow
};
const TButton_Case kResult_Buttons[] = {
    {"Back_Button", "title"}, {"Retry_Button", "play 1"}, {"Next_Button", "play 0"}};

TEST_F(StarScoreWindow, EachButtonGoesItsWay) {
  std::string went;
  Note_Where_It_Goes(went);
  for (const TButton_Case& c : kResult_Buttons) {
    SCOPED_TRACE(c.button);
    went.clear();
    Until_Result_Button(c.button);
    ASSERT_TRUE(h->Tap(c.button));
    EXPECT_EQ(went, c.went);
    h->StepSeconds(0.5f);
    EXPECT_FALSE(TStar_Score_Window::Is_Active());
    EXPECT_FALSE(h->IsActive("Confetti_FX"));
  }
  // The back key moves on at once, even before the buttons show.
  went.clear();
  Start(1, kPair);
  Clear_Board();
  h->PressBack();
  EXPECT_EQ(went, "play 0");

}

TEST_F(StarScoreWindow, EachButtonIsReachedAndPressedByKeys) {
  std::string went;
  Note_Where_It_Goes(went);
  for (const TButton_Case& c : kResult_Buttons) {
    SCOPED_TRACE(c.button);
    went.clear();
    Until_Result_Button(c.button);
    ASSERT_TRUE(Key_To(c.button)) << Cursor_Focus();
    Press_Key(engine::Key::Enter);
    EXPECT_EQ(went, c.went);
  }
}

TEST_F(StarScoreWindow, AFailedSubmissionTakesTheDisconnectPath) {
  bool disconnected = false;
  TEventArgs::Add_OnEventArgs(window, [&](const TEventArgs& e) {
    disconnected |= e.ID == TEventArgs::IDs::Ret_Disconnect;
  });
  Start(1, kPair);
  Clear_Board();
  poster->Fail(Post_Of("TReq_Update_LeaderBoard"));
  h->StepSeconds(6);
  EXPECT_TRUE(disconnected);
  // The window keeps waiting: the title flow reports the lost connection, and the
  // upload notice does not stay under its message.
  EXPECT_TRUE(TStar_Score_Window::Is_Active());
  EXPECT_FALSE(h->IsActive("Next_Button"));
  EXPECT_FALSE(Result()->Acknowledged());
  EXPECT_FALSE(h->IsActive("Waiting_Image"));
  // The link is back: the same submission goes again and its reply is shown.
  const size_t first = Post_Of("TReq_Update_LeaderBoard");
  TSend_Cmd::Retry_Now();
  const size_t again = Post_Of("TReq_Update_LeaderBoard");
  ASSERT_GT(again, first);
  EXPECT_EQ(poster->posts[again].post.Fields[3].Value, poster->posts[first].post.Fields[3].Value);
  Answer(again, Reply(5, 0, 1));
  h->Step(2);
  EXPECT_TRUE(Result()->Acknowledged());
  EXPECT_TRUE(h->IsActive("Waiting_Image"));
}

struct TOutcome_Case {
  const char* name;
  float opponent_completes;  // < 0: a record without a completion
  int game_state, line;
};

TEST_F(StarScoreWindow, AChallengesOutcomeIsSubmittedAndShown) {
  for (const TOutcome_Case& c : {TOutcome_Case{"opponent far slower", 500, 1, 190},
                                 TOutcome_Case{"opponent faster", 0.5f, 0, 191},
                                 TOutcome_Case{"opponent never completes", -1, 1, 190}}) {
    SCOPED_TRACE(c.name);
    TZuvo_Data record;
    record.Add_Zuvo(0.2f, {4, 4}, {5, 4});
    if (c.opponent_completes >= 0) record.Add_Complete(c.opponent_completes);
    Start_Challenge(1, kPair, &record, Opponent());
    h->StepSeconds(1.5f);  // the opponent's 0.5 s come and go
    Clear_Board();
    const size_t post = Post_Of("TReq_Update_LeaderBoard");
    EXPECT_EQ(nlohmann::json::parse(Sent_Cmd(post)).at("Game_State").get<int>(), c.game_state);
    Answer(post, Reply(50, 7, 12, 9, 2, 4));
    h->Step(2);
    EXPECT_EQ(h->TextOf("Play_Win_Text0"), Text(c.line));
    EXPECT_EQ(h->TextOf("Play_Win_Text1"), TText_Datas::Format(Text(40), {"9", "4", "3"}));
    Result()->Hide();
    h->StepSeconds(0.5f);
  }
}

// Objects, tweens and voices after each of ten boards, each started by Retry.
TEST_F(StarScoreWindow, TenBoardsInARowLeaveNothingBehind) {
  int retried = 0;
  TPlay_Stand_In::On_Play_Level = [&](int) { ++retried; };
  auto objects = [&] {
    size_t n = 0;
    for (size_t i = 0; i < h->Scene().RootCount(); ++i)
      h->Scene().Root(i)->VisitDepthFirst(true, [&](const engine::GameObject&) { ++n; return false; });
    return n;
  };
  auto voices = [&] {
    size_t n = 0;
    for (size_t i = 0; i < h->Scene().RootCount(); ++i)
      for (auto* a : h->Scene().Root(i)->GetComponentsInChildren<engine::AudioSource>(true))
        n += a->OneShotsPlaying() + (a->IsPlaying() ? 1 : 0);
    return n;
  };
  std::vector<std::array<size_t, 4>> counts;
  for (int board = 0; board < 10; ++board) {
    Start(1 + board % 3, Rows_Of_Pairs());
    Autoplay_Recording();
    ASSERT_TRUE(Run_Until([] { return TStar_Score_Window::Is_Active(); }, 900));
    Answer(Post_Of("TReq_Update_LeaderBoard"), Reply(50, 7, 12));
    ASSERT_TRUE(Run_Until([&] { return h->IsActive("Retry_Button"); }, 400));
    ASSERT_TRUE(h->Tap("Retry_Button"));
    h->StepSeconds(4);  // effects, fades and one-shots have run out
    counts.push_back({objects(), engine::Tweens().ActiveCount(), voices(),
                      TFX_Camera::Instance()->FX_Data_List().size()});
  }
  EXPECT_EQ(retried, 10);
  for (size_t i = 2; i < counts.size(); ++i) EXPECT_EQ(counts[i], counts[1]) << "board " << i;
}

}  // namespace

namespace {

struct TTimer_Case {
  const char* name;
  int level, star;
  bool advert_network;  // an interstitial unit is configured
  float buttons_after;  // seconds after the reply
  bool advert;          // an interstitial is asked for (and its card shown)
};

class StarScoreTimers : public StarScoreWindow, public ::testing::WithParamInterface<TTimer_Case> {};

// From level 2 the advert comes 3 s after the reply and the buttons 5 s; level 1 has
// the buttons after 3 s and no advert; a desktop without an advert network never shows
// one. Nothing advert-like comes up while the board is played.
TEST_P(StarScoreTimers, ButtonsAndTheInterstitial) {
  const TTimer_Case& c = GetParam();
  engine::Ads().Initialize();
  if (c.advert_network) THelper::Ad_Settings.interstitial_unit_id = "unit-7";
  Start(c.level, kPair);
  EXPECT_FALSE(engine::Ads().CardShown());
  Clear_Board();
  EXPECT_FALSE(engine::Ads().CardShown()) << "no advert while the board is played";
  if (c.star == 0) Result()->Show(c.level, 0, 9, 4, nullptr, nullptr, nullptr);
  // The stars' phase ends (at once without a star) with the waiting image.
  ASSERT_TRUE(Run_Until([&] { return h->IsActive("Waiting_Image"); }, 90));
  if (c.star == 0) {
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(h->IsActive("Star" + std::to_string(i)));
  }
  Answer(Post_Of("TReq_Update_LeaderBoard"), Reply(50, 7, 12));
  h->Step();
  int frames = 0;
  bool asked_at_3 = false;
  while (!h->IsActive("Next_Button") && frames < 300) {
    h->Step();
    ++frames;
    if (frames == 92) asked_at_3 = Result()->Interstitial_Asked();
  }
  EXPECT_NEAR(frames / 30.0f, c.buttons_after, 2.0f / 30);
  EXPECT_EQ(Result()->Interstitial_Asked(), c.advert);
  EXPECT_EQ(asked_at_3, c.advert) << "asked 3 s after the reply";
  EXPECT_EQ(engine::Ads().CardShown(), c.advert);
}

INSTANTIATE_TEST_SUITE_P(Table, StarScoreTimers,
                         ::testing::Values(TTimer_Case{"level 1", 1, 3, true, 3, false},
                                           TTimer_Case{"level 2 with a network", 2, 3, true, 5, true},
                                           TTimer_Case{"level 2 on a desktop without one", 2, 3, false, 5, false},
                                           TTimer_Case{"no star", 4, 0, false, 5, false}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

}  // namespace
