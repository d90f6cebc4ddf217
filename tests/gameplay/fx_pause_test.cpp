// The effects' pools and queue, and the pause window: what it shows, its buttons and
// the back key, and a game that stands exactly still while it is on screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>

#include "base/text_datas.h"
#include "challenge_fixture.h"
#include "engine/ad_service.h"
#include "engine/button.h"
#include "engine/image.h"
#include "engine/rect_transform.h"
#include "engine/text.h"
#include "gameplay/fx_camera.h"
#include "gameplay/fx_object.h"
#include "gameplay/pause_game_window.h"
#include "gameplay/star_score_window.h"
#include "gameplay/play_stand_in.h"
#include "net/level_datas.h"

namespace {

using TFX_Type = TFX_Camera::TFX_Type;

// The fixture loads the challenge scene, so these tests drive the effects camera and pools of a
// real play window, frame by frame at 30 frames a second.
class Effects : public ChallengeFixture {
 protected:
  TFX_Camera* Fx() const { return TFX_Camera::Instance(); }
  // Each pool object adds its bool as 0 or 1, so the sum is the number of effects of that type on
  // screen now.
  int Shown(TFX_Type type) const {
    int n = 0;
    for (TFX_Object* o : Fx()->Pool(type)) n += o->Shown();
    return n;
  }
};

TEST_F(Effects, ElevenAtOnceTheEleventhWaitsForAFreeOne) {
  ASSERT_NE(Fx(), nullptr);
  // Ten requests fill the pool in one frame and the eleventh stays in FX_Data_List, which
  // therefore holds one entry until an object is free.
  for (int i = 0; i < 11; ++i) Fx()->Diplay_AirExplode({10.0f * i, 0, 0}, 0);
  h->Step();
  EXPECT_EQ(Shown(TFX_Type::FX_AirExplode), 10);
  EXPECT_EQ(Fx()->FX_Data_List().size(), 1u);
  // Each plays 3 s; the eleventh starts in the first frame after one has gone.
  int frames = 0;
  // The limit of 200 frames, about 6.7 s, ends the loop if no effect ever goes; the count of
  // frames is then judged against 3 s, give or take two frames.
  while (Fx()->FX_Data_List().size() == 1 && frames < 200) {
    h->Step();
    ++frames;
  }
  EXPECT_NEAR(frames / 30.0f, 3.0f, 2.0f / 30);
  // The first ten started together and so end together, which leaves the eleventh alone on screen.
  EXPECT_EQ(Shown(TFX_Type::FX_AirExplode), 1);
}

TEST_F(Effects, ADelayedRequestPlaysInTheFirstFrameItsDelayHasPassed) {
  Fx()->Diplay_Aim({0, 0, 0}, 0.25f);
  int frames = 0;
  while (Shown(TFX_Type::FX_Aim) == 0 && frames < 30) {
    h->Step();
    ++frames;
  }
  EXPECT_EQ(frames, 8);  // 7 frames are 0.233 s, the 8th brings 0.267 s
  // With the whole pool idle, the request is expected to take the object at index 0.
  TFX_Object* shown = Fx()->Pool(TFX_Type::FX_Aim)[0];
  EXPECT_TRUE(shown->Shown());
  EXPECT_NEAR(shown->Rect().WorldPosition().x, 0, 1e-3);
}

// The object is built by hand with no audio source, then switched off as an idle effect would be.
// Show must switch it on, and its 0.5 s must still end it: 0.6 s later it is gone.
TEST_F(Effects, AnEffectWithoutASoundPlaysAndGoes) {
  engine::GameObject& bare = h->Scene().CreateObject("Bare_FX");
  TFX_Object* fx = &bare.AddComponent<TFX_Object>();
  bare.SetActive(false);
  h->Step();
  EXPECT_EQ(fx->FSelf_AudioSource, nullptr);
  fx->Show({5, 6, 0}, 0.5f);
  EXPECT_TRUE(fx->Shown());
  h->StepSeconds(0.6f);
  EXPECT_FALSE(fx->Shown());
}

// The two tiles are the whole board, so a single link both shows its pair of OK effects and clears
// the level, which brings the fireworks some frames later.
TEST_F(Effects, ALinkAndABoardClearedShowTheirEffects) {
  Start(6, {{4, 4}, {5, 4}});
  Tap_Cell(4, 4);
  Tap_Cell(5, 4);
  ASSERT_TRUE(Run_Until([&] { return Shown(TFX_Type::FX_Words_OK) == 2; }, 60));
  ASSERT_TRUE(Run_Until([&] { return Shown(TFX_Type::FX_Firework) > 0; }, 120));
}

class PauseWindow : public ChallengeFixture {
 protected:
  // The pause window opens some frames after the click, so this waits up to 60 frames, 2 s. A
  // failed ASSERT here returns from this helper alone; the calling test carries on with its next
  // line.
  void Open_Pause() {
    window->Back_Button->Click();
    ASSERT_TRUE(Run_Until([] { return TPause_Game_Window::Is_Active(); }, 60));
  }
  // Everything that moves in a game, read at one moment.
  std::vector<float> Snapshot() const {
    // Play_Time must stay the first entry, since the test that continues the game reads it as
    // before[0]. The order of the rest is free, as two snapshots are compared with each other
    // entry by entry.
    std::vector<float> s = {window->Play_Time(), window->Star_Time1(), window->Next_Delay(),
                            static_cast<float>(engine::Time().game_time),
                            static_cast<float>(engine::Tweens().ActiveCount())};
    // The alpha is included because a fading tile may keep its place and scale while its colour
    // still changes.
    for (TPa_Image* pa : window->Pa_Image_ary) {
      s.insert(s.end(), {pa->Shown() ? 1.0f : 0.0f, pa->Rect().scale.x, pa->Rect().anchored_position.x,
                         pa->Rect().anchored_position.y, pa->Object().GetComponent<engine::Image>()->color.a});
    }
    for (TSPa_Image* spa : Group()->SPa_Image_ary)
      s.insert(s.end(), {spa->Shown() ? 1.0f : 0.0f, spa->Rect().scale.x, spa->Rect().anchored_position.y});
    // The casts rely on the first five effect types being numbered 0 to 4. An effect's own action
    // time shows whether it went on playing, even if it stayed visible throughout.
    for (int k = 0; k < 5; ++k)
      for (TFX_Object* o : TFX_Camera::Instance()->Pool(static_cast<TFX_Type>(k))) s.push_back(o->Action_Time());
    // A queued request that started during the pause would shorten this list.
    s.push_back(static_cast<float>(TFX_Camera::Instance()->FX_Data_List().size()));
    return s;
  }
};

TEST_F(PauseWindow, ShowsThisPlaysTimeTheBestTimeAndTheStars) {
  Start(6, {{4, 4}, {5, 4}, {6, 4}, {7, 4}});
  h->StepSeconds(2);
  Open_Pause();
  // Comparing with the play window's clock works because that clock stands still under the pause;
  // if it ran on, the text would fall behind.
  EXPECT_EQ(TPause_Game_Window::Instance()->Play_Time_Text->GetText(), TPause_Game_Window::Print_Timer(window->Play_Time()));
  EXPECT_EQ(h->TextOf("You_Time_Text"), TText_Datas::Instance().Get_Menu_Text(14)) << "never cleared";
  EXPECT_EQ(h->TextOf("Back_Button_Text"), TText_Datas::Instance().Get_Menu_Text(9));
  // StarA marks the stars still held in this play, all three after 2 s. StarB marks those of the
  // level's record, and this level has none yet.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(h->IsActive("StarA_" + std::to_string(i)));
    EXPECT_FALSE(h->IsActive("StarB_" + std::to_string(i)));
  }
  // 75.25 s is one minute and 15 s, with the hundredths set in smaller type.
  EXPECT_EQ(TPause_Game_Window::Print_Timer(75.25f), "01:15<size=24>.25</size>");
}

TEST_F(PauseWindow, ABestTimeAndEarlierStarsFromTheLevelsRecord) {
  // The level list is given its length first, so that level 6 has a record to fill in before the
  // game starts.
  TLevel_Datas::Instance().Total_CC(10);
  auto record = TLevel_Datas::Instance().Get_Level_Data(6);
  ASSERT_NE(record, nullptr);
  record->Play_Time = 83.5f;
  // Two stars light indexes 0 and 1, so StarB_1 is on and StarB_2 stays off. The time of 83.5 s
  // reads as 1 minute 23.50.
  record->Star = 2;
  Start(6, {{4, 4}, {5, 4}});
  Open_Pause();
  EXPECT_EQ(TPause_Game_Window::Instance()->You_Time_Text->GetText(), "01:23<size=24>.50</size>");
  EXPECT_TRUE(h->IsActive("StarB_1"));
  EXPECT_FALSE(h->IsActive("StarB_2"));
}

// Mid-link, with tiles fading, effects queued and a challenger's tiles in flight, a
// minute of pause changes nothing; Continue picks up from there.
TEST_F(PauseWindow, TheGameStandsExactlyStillAndContinues) {
  // Both commands fall due at 0.1 s, so the opponent's slide is under way when the pause comes.
  // The completion at 30 s is out of reach of the short play here, but a replay clock that ran
  // through the minute's pause would pass it.
  TZuvo_Data record;
  record.Add_Zuvo(0.1f, {0, 0}, {1, 0});
  record.Add_MovePa(0.1f, {2, 0}, {0, 0});
  record.Add_Complete(30);
  Start_Challenge(7, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 4}, {5, 4}, {4, 5}, {5, 5}}, &record, Opponent());
  Tap_Cell(4, 4);
  Tap_Cell(5, 4);
  // Eight frames are about 0.27 s: enough to be in the middle of the link, not at its end.
  h->Step(8);
  window->Back_Button->Click();
  ASSERT_TRUE(Run_Until([] { return TPause_Game_Window::Is_Active(); }, 60));
  const auto before = Snapshot();
  h->StepSeconds(60);
  // The comparison is exact, without a tolerance, so even one frame of drift in any value fails.
  EXPECT_EQ(Snapshot(), before);
  ASSERT_TRUE(h->Tap("Continue_Button"));
  EXPECT_FALSE(TPause_Game_Window::Is_Active());
  EXPECT_EQ(engine::Time().time_scale, 1);
  h->StepSeconds(1);
  EXPECT_GT(window->Play_Time(), before[0]);
  // Eight tiles are four pairs; the link begun before the pause has taken one, which leaves three.
  EXPECT_EQ(window->Piece_Count(), 3);
}

// The strips' buttons lie past the board's top and bottom edges: the arrows go there and
// back, Enter presses them, and the mark there has the menus' shape.
TEST_F(PauseWindow, TheArrowsReachTheStripsButtonsPastTheBoardsEdges) {
  // No tile lies above row 2, so one Up from the first tile leaves the board. Three hints are
  // given so that the Hints button spends one; with none it would offer an advert instead.
  Start(6, {{2, 2}, {3, 2}, {2, 5}, {6, 6}}, 3);
  auto on_board = [&] {
    return !window->Cursor_Button() && window->Cursor_Shown() &&
           window->Pa_At(window->Cursor().x, window->Cursor().y) != nullptr;
  };
  // The focus must be in one place: the strip's mark hangs under this very button and the board's
  // own cursor is hidden.
  auto on = [&](engine::Button* b) {
    return window->Cursor_Button() == b && !window->Cursor_Shown() && h->IsActive("Strip_Cursor_Mark") &&
           h->FindAny("Strip_Cursor_Mark")->Parent() == &b->Object();
  };
  Press_Key(engine::Key::Up);  // nothing above the first tile: the top strip, its left button
  EXPECT_TRUE(on(window->Back_Button));
  Press_Key(engine::Key::Right);
  EXPECT_TRUE(on(window->Options_Button));
  Press_Key(engine::Key::Right);  // the strip's end
  EXPECT_TRUE(on(window->Options_Button));
  Press_Key(engine::Key::Up);  // nothing above the strip
  EXPECT_TRUE(on(window->Options_Button));
  Press_Key(engine::Key::Down);
  EXPECT_TRUE(on_board());
  EXPECT_FALSE(h->IsActive("Strip_Cursor_Mark"));

  // The number of presses depends on the tiles passed on the way down, so the loop stops at the
  // first strip button. The three Lefts may be more than needed; those beyond the end leave the
  // focus on the leftmost button.
  for (int i = 0; i < 6 && !window->Cursor_Button(); ++i) Press_Key(engine::Key::Down);
  for (int i = 0; i < 3; ++i) Press_Key(engine::Key::Left);
  EXPECT_TRUE(on(window->Hints_Button));
  Press_Key(engine::Key::Right);
  EXPECT_TRUE(on(window->Shuffle_Button));
  Press_Key(engine::Key::Left);
  Press_Key(engine::Key::Enter);
  EXPECT_EQ(window->Next_GameState(), TGameState::Display_Hints0);
  const auto jobs = Sent_Jobs();
  EXPECT_NE(std::find(jobs.begin(), jobs.end(), "TReq_Use_Hint"), jobs.end());
  // The hint has to finish and the board take input again before the next keys can move the
  // cursor.
  ASSERT_TRUE(Run_Until([&] { return window->IsNext(TGameState::Wait_Input); }));
  Press_Key(engine::Key::Up);
  EXPECT_TRUE(on_board());

  // Up through the board to the top strip's left button, which pauses.
  for (int i = 0; i < 6 && !window->Cursor_Button(); ++i) Press_Key(engine::Key::Up);
  for (int i = 0; i < 2; ++i) Press_Key(engine::Key::Left);
  EXPECT_TRUE(on(window->Back_Button));
  Press_Key(engine::Key::Enter);
  ASSERT_TRUE(Run_Until([] { return TPause_Game_Window::Is_Active(); }, 60));
}

// An empty went means that the way out leads back into the same game, so neither hook is called.
struct TPause_Button {
  const char* press;  // a button, or "back key"
  const char* went;
};

TEST_F(PauseWindow, EachWayOut) {
  std::string went;
  // The two hooks note where the game would go, so a test can tell leaving for the title from
  // replaying a level, and the loop can start its next case in the same scene.
  TPlay_Stand_In::On_Title_Data = [&] { went = "title"; };
  TPlay_Stand_In::On_Play_Level = [&](int level) { went = "play " + std::to_string(level); };
  for (const TPause_Button& c : {TPause_Button{"Back_Button", "title"}, TPause_Button{"Retry_Button", "play 6"},
                                 TPause_Button{"Continue_Button", ""}, TPause_Button{"back key", ""}}) {
    SCOPED_TRACE(c.press);
    // Without this, the note from the case before would be read as the result of a way out that
    // calls no hook.
    went.clear();
    Start(6, {{4, 4}, {5, 4}, {6, 4}, {7, 4}});
    Open_Pause();
    if (std::string(c.press) == "back key") {
      h->PressBack();
    } else {
      // The play window has a Back_Button too (covered): tap the pause window's own.
      engine::GameObject* b = TPause_Game_Window::Instance()->Object().FindChild(c.press);
      ASSERT_NE(b, nullptr);
      const engine::Vec3 at = b->Rect().WorldPosition();
      h->TapAt({at.x, at.y});
    }
    EXPECT_EQ(went, c.went);
    EXPECT_FALSE(TPause_Game_Window::Is_Active());
    EXPECT_EQ(engine::Time().time_scale, 1);
    if (*c.went == 0) {
      // Continue: the cover lifts and the clock runs again.
      const float t = window->Play_Time();
      h->StepSeconds(1);
      EXPECT_GT(window->Play_Time(), t);
      EXPECT_FALSE(h->IsActive("Fader_Image"));
    }
  }
}

// The same ways out with the arrows and Enter alone.
TEST_F(PauseWindow, EachWayOutByKeys) {
  std::string went;
  TPlay_Stand_In::On_Title_Data = [&] { went = "title"; };
  TPlay_Stand_In::On_Play_Level = [&](int level) { went = "play " + std::to_string(level); };
  for (const TPause_Button& c : {TPause_Button{"Back_Button", "title"}, TPause_Button{"Retry_Button", "play 6"},
                                 TPause_Button{"Continue_Button", ""}}) {
    SCOPED_TRACE(c.press);
    went.clear();
    Start(6, {{4, 4}, {5, 4}, {6, 4}, {7, 4}});
    Open_Pause();
    // Key_To moves the focus by arrows to the named button; if it fails, the message tells where
    // the focus ended.
    ASSERT_TRUE(Key_To(c.press)) << Cursor_Focus();
    Press_Key(engine::Key::Enter);
    EXPECT_EQ(went, c.went);
    EXPECT_FALSE(TPause_Game_Window::Is_Active());
  }
}

// Switching away from the game: where the board is in play and in front, the pause
// window opens with the clocks stopped from that frame; elsewhere nothing happens.
struct TFocus_Case {
  // This text also becomes the test's name once everything but letters and digits is dropped, so
  // two cases must still differ after that.
  const char* when;
  // A plain function pointer, so the lambdas given here can't capture; they reach the game through
  // the fixture's public members alone.
  void (*get_there)(ChallengeFixture&);
  // Whether the pause window is up at the end, which is also true where it was open before the
  // focus went.
  bool pauses;
};

class FocusLoss : public ChallengeFixture, public ::testing::WithParamInterface<TFocus_Case> {};

// Two pairs, so that after one link the level is still in play and not cleared.
constexpr TCell kTwo_Pairs[] = {{4, 4}, {5, 4}, {6, 4}, {7, 4}};
void Start_Two_Pairs(ChallengeFixture& f, int hints = 0) {
  f.Start(6, {std::begin(kTwo_Pairs), std::end(kTwo_Pairs)}, hints);
}
// Stops at whichever moment after the last link the caller asks for, within 900 frames, 30 s.
void Clear_Board(ChallengeFixture& f, const std::function<bool()>& until) {
  f.Start(6, {{4, 4}, {5, 4}});
  f.Tap_Cell(4, 4);
  f.Tap_Cell(5, 4);
  ASSERT_TRUE(f.Run_Until(until, 900));
}

TEST_P(FocusLoss, PausesOnlyABoardInPlayAndInFront) {
  GetParam().get_there(*this);
  // A failed ASSERT in get_there returns from that function only; this check keeps the test from
  // judging a state that was never reached.
  if (HasFatalFailure()) return;
  const float play_time = window->Play_Time(), time_left = window->Star_Time1();
  const bool result_shown = TStar_Score_Window::Is_Active();
  h->LoseFocus();
  // Two seconds would show plainly on a clock that had not stopped, and they give a wrongly opened
  // pause window time to appear.
  h->StepSeconds(2);
  EXPECT_EQ(TPause_Game_Window::Is_Active(), GetParam().pauses);
  if (GetParam().pauses) {
    EXPECT_EQ(window->Play_Time(), play_time) << "the clock stops in the frame the focus goes";
    EXPECT_GE(window->Star_Time1(), time_left) << "a link under way may still give its 5 s";
    ASSERT_TRUE(h->Tap("Continue_Button"));
    h->StepSeconds(1);
    EXPECT_GT(window->Play_Time(), play_time) << "and runs again after Continue";
  } else {
    EXPECT_FALSE(h->IsActive("Fader_Image"));
    if (result_shown) {
      EXPECT_TRUE(TStar_Score_Window::Is_Active());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Play, FocusLoss,
    ::testing::Values(
        TFocus_Case{"waiting for a tap", [](ChallengeFixture& f) {
                      Start_Two_Pairs(f);
                      f.h->StepSeconds(1.5f);
                    }, true},
        TFocus_Case{"a link being drawn", [](ChallengeFixture& f) {
                      Start_Two_Pairs(f);
                      f.Tap_Cell(4, 4);
                      f.Tap_Cell(5, 4);
                      EXPECT_EQ(f.window->GameState(), TGameState::Disp_Zuvo_OK0);
                    }, true},
        TFocus_Case{"against a challenger", [](ChallengeFixture& f) {
                      TZuvo_Data record;
                      // The opponent's first link lies at 30 s, far beyond the few seconds of this
                      // case, so the challenger can't change the board meanwhile.
                      record.Add_Zuvo(30, {4, 4}, {5, 4});
                      f.Start_Challenge(7, {std::begin(kTwo_Pairs), std::end(kTwo_Pairs)}, &record,
                                        ChallengeFixture::Opponent());
                      f.h->StepSeconds(1);
                    }, true},
        TFocus_Case{"the intro", [](ChallengeFixture& f) {
                      // The level is set up by hand because the starting helpers run on to the
                      // first tap, past the intro that this case needs.
                      TZuvo::Instance().Pa_ary = {std::begin(kTwo_Pairs), std::end(kTwo_Pairs)};
                      TZuvo::Instance().Png_Url.clear();
                      f.window->Level = 6;
                      f.window->Show();
                      ASSERT_TRUE(f.Run_Until([&] { return f.window->GameState() == TGameState::Display_Ready; }));
                    }, false},
        TFocus_Case{"the cleared board", [](ChallengeFixture& f) {
                      Clear_Board(f, [&] { return f.window->GameState() == TGameState::Display_Mission_Complete1; });
                    }, false},
        TFocus_Case{"the result window", [](ChallengeFixture& f) {
                      Clear_Board(f, [] { return TStar_Score_Window::Is_Active(); });
                    }, false},
        TFocus_Case{"the too-few-points question", [](ChallengeFixture& f) {
                      Start_Two_Pairs(f);
                      ASSERT_TRUE(f.h->Tap("Shuffle_Button"));
                      ASSERT_TRUE(f.h->IsActive("Message_Window"));
                    }, false},
        TFocus_Case{"an advert for free hints", [](ChallengeFixture& f) {
                      // The advert service must be started before a card can be shown. The game
                      // begins with no hints, so the Hints button asks first and OK opens the
                      // card.
                      engine::Ads().Initialize();
                      Start_Two_Pairs(f);
                      ASSERT_TRUE(f.h->Tap("Hints_Button"));
                      ASSERT_TRUE(f.h->Tap("OK_Button"));
                      ASSERT_TRUE(engine::Ads().CardShown());
                    }, false},
        TFocus_Case{"the pause window already", [](ChallengeFixture& f) {
                      Start_Two_Pairs(f);
                      f.window->Back_Button->Click();
                      ASSERT_TRUE(f.Run_Until([] { return TPause_Game_Window::Is_Active(); }, 60));
                    }, true}),
    [](const ::testing::TestParamInfo<TFocus_Case>& info) {
      // The test library allows no spaces or hyphens in a name: "the intro" becomes "theintro".
      std::string name;
      // The cast is needed because isalnum is undefined for negative values, which a plain char
      // may hold.
      for (const char* c = info.param.when; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

}  // namespace
