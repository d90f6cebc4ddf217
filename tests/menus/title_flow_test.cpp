// The title manager's flow against the real server: start-up, each answer to a play
// request, the lost connection, the granted item.

#include "base/message_toast.h"
#include "base/text_datas.h"
#include "engine/button.h"
#include "engine/sprite_view.h"
#include "menus/challenger_user_window.h"
#include "menus/levels_page_window.h"
#include "gameplay/play_game_window.h"
#include "menus_fixture.h"

namespace {

using State = TTitle_Manger::TGameState;

// One row of the play-request table: what is asked for, how the server is seeded, and the command
// state the reply must leave in the client. States 0 and 1 keep the player in the title scene; 2
// and above open a game.
struct TPlay_Case {
  const char* name;
  int level;
  // -2: the first seeded player; other values as sent.
  int challenger;
  bool records;  // the seeded players have records of level 1
  // From 2 on this also fixes the flag handed to the play link, which is the state minus 2: 3
  // gives flag 1, 4 gives flag 2.
  int expected_state;
};

class PlayAnswers : public MenusTest, public ::testing::WithParamInterface<TPlay_Case> {};

TEST_P(PlayAnswers, OpenWhatTheAnswerCallsFor) {
  const TPlay_Case& c = GetParam();
  TMenus_Seed seed;
  seed.ranked_players = 3;
  if (c.records) seed.record_level = {1};
  Start(seed);
  int shown = 0;
  Count_Play_Shows(shown);
  TTitle_Manger* title = TTitle_Manger::Instance();
  ASSERT_NE(title, nullptr);
  TPlay_Link::Instance().Challenger_Id = c.challenger == -2 ? static_cast<int>(ranked_ids[0]) : c.challenger;
  title->OnNext_Req_Play_Game(c.level);
  ASSERT_TRUE(Until([&] { return title->GameState() == State::Ret_Play_Game; })) << Log_Text();
  h->Step();
  EXPECT_EQ(TTitle_Client::Instance().Play_Game_Cmd_State, c.expected_state);
  EXPECT_FALSE(h->IsActive("Busy_Window"));
  const bool plays = c.expected_state >= 2;
  // A game opens under the cover, which lifts again.
  if (plays) {
    ASSERT_TRUE(Until([&] { return shown == 1 && !h->IsActive("Fader_Image"); }));
  }
  EXPECT_EQ(shown, plays ? 1 : 0);
  EXPECT_EQ(TLevels_Window::Is_Active(), !plays);
  if (plays) {
    EXPECT_EQ(TPlay_Link::Instance().Challenger_Flag, c.expected_state - 2);
  }
  EXPECT_EQ(TChallenger_User_Window::Is_Active(), c.expected_state == 1);
  if (c.expected_state == 0) {
    ASSERT_TRUE(h->IsActive("Message_Window"));
    EXPECT_EQ(h->TextOf("Message_Text"), TText_Datas::Instance().Get_Menu_Text(37));
    EXPECT_FALSE(h->IsActive("Cancel_Button"));
    // Its button reloads the title data and shows the menu afresh.
    ASSERT_TRUE(h->Tap("OK_Button"));
    EXPECT_EQ(title->GameState(), State::Req_Title_Data);
    Wait_Menu();
  }
}

// With records, challenger 0 brings the offer, -1 declines it in advance and plays alone, and a
// named player is played against. Without records, 0 goes straight to a game alone and a named
// player gives state 4. The names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    TitleManger, PlayAnswers,
    ::testing::Values(TPlay_Case{"Refused", 5000, 0, false, 0}, TPlay_Case{"Offer", 1, 0, true, 1},
                      TPlay_Case{"AloneWithoutRecords", 1, 0, false, 2}, TPlay_Case{"AloneByChoice", 1, -1, true, 2},
                      TPlay_Case{"AgainstARecord", 1, -2, true, 3}, TPlay_Case{"CountedAsWon", 1, -2, false, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Start is called with false here and in the background tests, which then step the first frame
// themselves.
TEST_F(MenusTest, StartUpLogsInShowsTheMenuAndSkipsTheLoginWhenATokenIsHeld) {
  Start({}, 10, false);
  h->Step();
  // First frame: the cover is on, every window off, the busy window up, login pending.
  EXPECT_TRUE(h->IsActive("Fader_Image"));
  EXPECT_TRUE(h->IsActive("Busy_Window"));
  EXPECT_EQ(h->GetEngine().Time().target_frame_rate, 30);
  Wait_Menu();
  // The login outlives the scene, which is why the second load below can skip it.
  EXPECT_TRUE(TSend_Cmd::Is_Login());
  EXPECT_FALSE(h->IsActive("Busy_Window"));
  EXPECT_FALSE(h->IsActive("Background_Sprite"));

  // The title scene again in the same run: no login, no busy window before the data.
  ASSERT_TRUE(h->LoadScene("Title"));
  h->Step();
  EXPECT_FALSE(h->IsActive("Busy_Window"));
  // The first frame already went from Ret_Login on to asking for the title data.
  EXPECT_EQ(TTitle_Manger::Instance()->GameState(), State::Ret_Login);
  // Current and next state are separate: the move is already scheduled but takes effect on a later
  // frame.
  EXPECT_EQ(TTitle_Manger::Instance()->Next_GameState(), State::Req_Title_Data);
  Wait_Menu();
}

// A lost link shows one message with Try Again and Quit; its commands wait, and the
// game goes on where it was once the server answers again: after Try Again, or by
// itself when a later try gets through.
TEST_F(MenusTest, ALostConnectionWaitsForTheLinkWithTryAgainAndQuit) {
  enum class Way { TryAgain, ByItself, Quit };
  for (const Way way : {Way::TryAgain, Way::ByItself, Way::Quit}) {
    SCOPED_TRACE(static_cast<int>(way));
    Start();
    const TText_Datas& texts = TText_Datas::Instance();
    EXPECT_EQ(h->TextOf("Link_State_Text"), texts.Get_Menu_Text(5));
    TSend_Cmd::Settings().Retry_Window_Seconds = 2;
    TSend_Cmd::Settings().Offline_Retry_Seconds = way == Way::ByItself ? 1 : 1000;
    server->Stop();
    TTitle_Manger::Instance()->OnNext_Req_Title_Data();
    ASSERT_TRUE(Until([&] { return h->IsActive("Message_Window"); })) << Log_Text();
    EXPECT_EQ(h->TextOf("Message_Text"), texts.Get_Menu_Text(1));
    EXPECT_EQ(h->TextOf("OK_Button_Text"), texts.Get_Menu_Text(16));
    EXPECT_EQ(h->TextOf("Cancel_Button_Text"), texts.Get_Menu_Text(18));
    EXPECT_FALSE(TSend_Cmd::Is_Online());
    // A second failure adds nothing.
    TTitle_Client::Instance().Req_LeaderBoard_Data(0);
    Settle();
    EXPECT_TRUE(h->IsActive("Message_Window"));
    // The levels window behind it says so too.
    EXPECT_TRUE(h->IsActive("Link_State_Text"));
    EXPECT_EQ(h->TextOf("Link_State_Text"), texts.Get_Menu_Text(8));
    if (way == Way::Quit) {
      ASSERT_TRUE(h->Tap("Cancel_Button"));
      ASSERT_TRUE(Until([&] { return h->GetEngine().QuitRequested(); }));
      continue;
    }
    // The same database served again (on a new port).
    std::string url, error;
    server = quellor::server::StartEmbeddedServer(folder.string(), &url, &error);
    ASSERT_TRUE(server) << error;
    TSend_Cmd::Settings().Embedded_Server_Url = url;
    if (way == Way::TryAgain) {
      ASSERT_TRUE(h->Tap("OK_Button"));
    }
    ASSERT_TRUE(Until([&] { return TSend_Cmd::Is_Online() && TSend_Cmd::Waiting_Count() == 0; })) << Log_Text();
    Wait_Menu();
    ASSERT_TRUE(Until([&] { return !h->IsActive("Message_Window") && !h->IsActive("Busy_Window"); }));
    EXPECT_FALSE(h->GetEngine().QuitRequested());
    EXPECT_EQ(h->TextOf("Link_State_Text"), texts.Get_Menu_Text(5));
  }
}

// A server of one's own that cannot be reached is named with the reason, never
// replaced by the game's own.
TEST_F(MenusTest, AConfiguredServerThatCannotBeReachedIsNamedWithTheReason) {
  struct Case {
    const char* url;
    const char* reason_part;
  };
  const Case cases[] = {
      {"http://127.0.0.1:9/", "onnect"},  // nothing listens on the discard port
      {"http://192.168.1.20:16901/", "neither https:// nor http:// to this machine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Start();
    TSend_Cmd::Settings().Retry_Window_Seconds = 0.5;
    TSend_Cmd::Settings().JSON_Server_Url = c.url;
    TTitle_Manger::Instance()->OnNext_Req_Title_Data();
    ASSERT_TRUE(Until([&] { return h->IsActive("Message_Window"); })) << Log_Text();
    const std::string text = h->TextOf("Message_Text");
    EXPECT_NE(text.find(std::string("The game server at ") + c.url + " cannot be reached: "), std::string::npos) << text;
    EXPECT_NE(text.find(c.reason_part), std::string::npos) << text;
  }
}

// An item as sent to the server and the number of the menu text its toast must show.
struct TToast_Case {
  const char* item;
  int text;  // 0: the empty text
};

class GrantedItems : public MenusTest, public ::testing::WithParamInterface<TToast_Case> {};

TEST_P(GrantedItems, ToastThenTheHintsButtonShowsTheServersBalance) {
  Start();
  // Taken before the purchase, so the test does not depend on the balance the seed starts with.
  const int before = TUsers::Instance().Hints;
  TTitle_Client::Instance().Req_Buy_Item(GetParam().item, 0);
  ASSERT_TRUE(Until([&] { return TMessage_Toast::Is_Active(); })) << Log_Text();
  // Zero is a marker and is never looked up as a text number.
  const std::string expected = GetParam().text ? TText_Datas::Instance().Get_Menu_Text(GetParam().text) : "";
  EXPECT_EQ(h->TextOf("Message_Toast"), expected);
  // The button is examined only once the toast has gone, and one frame later, when its jump has
  // begun.
  ASSERT_TRUE(Until([&] { return !TMessage_Toast::Is_Active(); }));
  h->Step();
  // The count comes from the reply (5 more for free hints), and the button jumps.
  const int after = TUsers::Instance().Hints;
  // The other two items leave the balance as it was, yet the button must still show it and jump.
  EXPECT_EQ(after, before + (std::string(GetParam().item) == "Free_Hints" ? 5 : 0));
  EXPECT_EQ(h->TextOf("Hints_Button_Text"), std::to_string(after));
  EXPECT_GT(h->ScaleOf("Hints_Button").x, 1.0f);
  // After 1.2 seconds the jump must be over and the scale back at 1.
  h->StepSeconds(1.2f);
  EXPECT_NEAR(h->ScaleOf("Hints_Button").x, 1.0f, 1e-3);
}

// The last row shows that an item without a text of its own still raises a toast, only an empty
// one.
INSTANTIATE_TEST_SUITE_P(TitleManger, GrantedItems,
                         ::testing::Values(TToast_Case{"Free_Hints", 31}, TToast_Case{"Free_Remove_AD", 30},
                                           TToast_Case{"Something_Else", 0}),
                         [](const auto& info) { return std::string(info.param.item); });

TEST_F(MenusTest, LockedLevelAfterAChallengeKeepsTheChallenger) {
  Start();
  TPlay_Link::Instance().Challenger_Id = 77;
  // No frame runs between the clicks and the checks, so these read what the click handlers wrote
  // themselves; the request is only scheduled.
  TTitle_Manger::Instance()->OnClick_Locked_Level_Button(9);
  EXPECT_EQ(TPlay_Link::Instance().Challenger_Id, 77);
  EXPECT_EQ(TPlay_Link::Instance().Level, 9);
  EXPECT_EQ(TTitle_Manger::Instance()->Next_GameState(), State::Req_Play_Game);
  TTitle_Manger::Instance()->OnClick_Level_Button(3);
  // An ordinary level button, unlike the locked one, drops the challenger: 77 becomes 0.
  EXPECT_EQ(TPlay_Link::Instance().Challenger_Id, 0);
}

// The play window's sounds in the title scene are the title manager's own clips, handed
// over as they are: not gathered into a copy each time the board plays one.
TEST_F(MenusTest, ThePlayWindowPlaysTheTitlesSharedClipsWithoutCopyingThem) {
  Start();
  TTitle_Manger* title = TTitle_Manger::Instance();
  ASSERT_NE(title, nullptr);
  const TPlay_Clips& clips = TPlay_Game_Window::Partners().Clips();
  EXPECT_EQ(&clips, &title->Play_Clips);
  EXPECT_EQ(&TPlay_Game_Window::Partners().Clips(), &clips);
  const std::pair<const engine::AudioClipRef&, const engine::AudioClipRef&> pairs[] = {
      {clips.Click_AudioClip, title->Click_AudioClip}, {clips.Zuvo_AudioClip, title->Zuvo_AudioClip},
      {clips.StarOut_AudioClip, title->StarOut_AudioClip}, {clips.Show_Hints_AudioClip, title->Show_Hints_AudioClip}};
  for (const auto& [played, own] : pairs) {
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(played, own);
  }
  EXPECT_EQ(clips.Disappear_AudioClip_ary, title->Disappear_AudioClip_ary);
}

// The play window's options button opens the options window through the title flow's
// partners; closing it (here with the back key) switches it off under the cover and
// leaves the board in play.
TEST_F(MenusTest, ThePlayWindowsOptionsOpenTheOptionsWindowAndCloseBackToTheBoard) {
  Start();
  TTitle_Manger* title = TTitle_Manger::Instance();
  ASSERT_NE(title, nullptr);
  TPlay_Link::Instance().Challenger_Id = -1;
  title->OnNext_Req_Play_Game(1);
  ASSERT_TRUE(Until([&] {
    return TPlay_Game_Window::Is_Active() && TPlay_Game_Window::Instance()->IsNext(TPlay_Game_Window::TGameState::Wait_Input) &&
           !h->IsActive("Fader_Image");
  })) << Log_Text();
  engine::GameObject* options = TPlay_Game_Window::Instance()->Object().FindChild("Options_Button");
  ASSERT_NE(options, nullptr);
  const engine::Vec3 at = options->Rect().WorldPosition();
  h->TapAt({at.x, at.y});
  ASSERT_TRUE(Until([&] { return h->IsActive("Options_Window") && !h->IsActive("Fader_Image"); })) << Log_Text();
  h->PressBack();
  ASSERT_TRUE(Until([&] { return !h->IsActive("Options_Window") && !h->IsActive("Fader_Image"); })) << Log_Text();
  EXPECT_TRUE(TPlay_Game_Window::Is_Active());
  EXPECT_FALSE(TLevels_Window::Is_Active());
}

// The drift's direction and the seconds left of its sweep, the length of one frame, and the offset
// and direction expected after it.
struct TDrift_Case {
  int dir;
  float left;
  float dt;
  float expected_offset;
  int expected_dir;
};

class BackgroundDrift : public MenusTest, public ::testing::WithParamInterface<TDrift_Case> {};

// Sets the drift's fields by hand and calls the late update once. No engine frame runs in between,
// so the result depends on the row alone.
TEST_P(BackgroundDrift, SweepsTenUnitsEveryNinetySeconds) {
  Start({}, 10, false);
  h->Step();
  TTitle_Manger* title = TTitle_Manger::Instance();
  title->Background_On("Bg_Test.png");
  title->FBackground_Dir = GetParam().dir;
  title->Background_Time1 = GetParam().left;
  h->GetEngine().Time().frame_time = GetParam().dt;
  title->Background_LateUpdate();
  EXPECT_NEAR(title->Background_Offset(), GetParam().expected_offset, 1e-3);
  // The same share of the view whatever its height.
  const float x = title->Background_Sprite_View->Object().Rect().WorldPosition().x - title->Background_Def_Pos.x;
  // The offset is in hundredths of the camera height: 4 means 4% of it, measured from the
  // picture's default position.
  EXPECT_NEAR(x, GetParam().expected_offset * h->Scene().camera_height / 100, 1e-3);
  EXPECT_EQ(title->FBackground_Dir, GetParam().expected_dir);
}

// Direction 0 starts a sweep at -5. Going up with 45 of 90 seconds left is halfway, 0. With 1
// second left and a 1 second frame the sweep ends at 5 and turns round. Going down, 90 - 9 leaves
// 81, and -5 + 10 * 81 / 90 = 4.
INSTANTIATE_TEST_SUITE_P(TitleBackground, BackgroundDrift,
                         ::testing::Values(TDrift_Case{0, 0, 0.0f, -5, 1}, TDrift_Case{1, 45, 0.0f, 0, 1},
                                           TDrift_Case{1, 1, 1.0f, 5, -1}, TDrift_Case{-1, 90, 9.0f, 4, -1}));

TEST_F(MenusTest, TintFadeWaitsForThePictureAndBackgroundOnCancelsIt) {
  Start({}, 10, false);
  h->Step();
  TTitle_Manger* title = TTitle_Manger::Instance();
  // A picture that cannot be loaded keeps the background from becoming ready, which holds the fade
  // at its start.
  title->Background_On("no-such-picture.jpg");
  title->Background_FaderGray();
  h->GetEngine().Time().frame_time = 0.5f;
  title->Background_LateUpdate();
  EXPECT_FLOAT_EQ(title->FFader_Background_Time1, 1);  // not read: the fade waits
  title->Background_On("Bg_Test.png");
  ASSERT_TRUE(Until([&] { return title->Background_Ready(); })) << Log_Text();
  title->Background_FaderGray();
  // Set again because the frames run while waiting for the picture replace the frame time.
  h->GetEngine().Time().frame_time = 0.5f;
  title->Background_LateUpdate();
  // Half of the one-second fade has passed, and red has gone from 1 to 0.75.
  EXPECT_NEAR(title->Background_Sprite_View->color.r, 0.75f, 1e-3);
  // Again during the grey fade: the fade stops and the picture comes back white.
  title->Background_On("Bg_Test.png");
  // The fade is cancelled by the call itself, before the new picture is ready.
  EXPECT_EQ(title->FFader_Background_Dir, 0);
  ASSERT_TRUE(Until([&] { return title->Background_Ready(); }));
  title->Background_LateUpdate();
  EXPECT_FLOAT_EQ(title->Background_Sprite_View->color.r, 1);
  EXPECT_TRUE(h->FindAny("Dust_01")->ActiveSelf());
  title->Background_Off();
  EXPECT_FALSE(h->FindAny("Dust_01")->ActiveSelf());
}

}  // namespace
