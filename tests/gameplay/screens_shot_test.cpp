// Pictures of the screens of a challenge, drawn with the SDL backend offscreen, for a
// person to look at: QUELLOR_SCREENSHOT_DIR=/tmp/shots build/debug/tests/gameplay/gameplay_test
// --gtest_filter='*Shot*' writes Challenge_Play.png, Challenge_Link_Above.png,
// Pause_Game_Window.png and Star_Score_Window.png, each of those two also with the keyboard
// cursor's mark on a button (*_Cursor.png; the cases are skipped without the variable).
// QUELLOR_SCREENSHOT_RESOURCES adds a folder of generated pictures to search.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "challenge_fixture.h"
#include "engine/button.h"
#include "engine/sdl/sdl_image_codec.h"
#include "engine/sdl/sdl_renderer.h"
#include "engine/sdl/sdl_window.h"
#include "engine/sdl/ttf_text_measurer.h"
#include "base/game_data.h"
#include "base/text_datas.h"
#include "common/random_source.h"
#include "gameplay/fx_camera.h"
#include "gameplay/pause_game_window.h"
#include "gameplay/star_score_window.h"
#include "net/leaderboard_datas.h"

namespace {

class ScreensShot : public ChallengeFixture {
 protected:
  void SetUp() override {
    if (!std::getenv("QUELLOR_SCREENSHOT_DIR")) GTEST_SKIP() << "no QUELLOR_SCREENSHOT_DIR";
    NetFixture::SetUp();
    RegisterGameplayBehaviours();
    TPlay_Game_Window::Set_Partners(nullptr);
    engine::sdl::WindowOptions wo;
    wo.headless = true;
    std::string error;
    sdl_window = engine::sdl::SdlWindow::Open(wo, error);
    ASSERT_TRUE(sdl_window) << error;
    auto fonts = std::make_shared<engine::sdl::TtfTextMeasurer>();
    engine::HarnessOptions options;
    options.renderer = std::make_shared<engine::sdl::SdlRenderer>(sdl_window->Renderer(), fonts);
    options.screen_width = sdl_window->PixelWidth();
    options.screen_height = sdl_window->PixelHeight();
    options.extra_resource_roots.push_back(Source_Dir() + "/assets/test/gameplay/resources");
    if (const char* more = std::getenv("QUELLOR_SCREENSHOT_RESOURCES")) options.extra_resource_roots.insert(options.extra_resource_roots.begin(), more);
    options.extra_scene_roots.push_back(Source_Dir() + "/assets/test/gameplay/scenes");
    h = std::make_unique<engine::Harness>(options);
    ASSERT_TRUE(h->LoadScene(Scene_Name()));
    h->Step();
    window = TPlay_Game_Window::Instance();
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    h.reset();
    sdl_window.reset();
    PlayFixture::TearDown();
  }
  void Save(const std::string& name) {
    const auto file = std::filesystem::path(std::getenv("QUELLOR_SCREENSHOT_DIR")) / name;
    engine::sdl::SdlImageCodec codec;
    std::string why;
    ASSERT_TRUE(sdl_window->SaveScreenshot(file, codec, why)) << why;
  }
  // A challenge of level 23 on these cells; the opponent clears the board pair by pair
  // in their order, a pair every 0.6 s.
  void Challenge(const std::vector<TCell>& cells) {
    TGameData::Instance().Set_systemLanguage(TGameData::English);
    TText_Datas::Instance().Init();
    TZuvo_Data opponent;
    float t = 0.4f;
    for (size_t k = 0; k + 1 < cells.size(); k += 2, t += 0.6f) opponent.Add_Zuvo(t, cells[k], cells[k + 1]);
    opponent.Add_Complete(t);
    TUsers::Instance().Hints = 30;
    Start_Challenge(23, cells, &opponent, Opponent());
  }
  // A mid-game challenge: the player has joined a few pairs, the opponent more.
  void Mid_Game() {
    // A board as the server deals them, in a clearable order.
    TBoard_Mask mask(10, 10);
    for (int y = 1; y < 9; ++y)
      for (int x = 0; x < 10; ++x) mask.Set(x, y, (x + y) % 7 != 0);
    RandomSource random(11);
    Challenge(TZuvo::Instance().Generate_Level(mask, &random));
    if (HasFatalFailure()) return;
    auto pair = [&] {
      ASSERT_TRUE(Run_Until([&] { return window->IsNext(TGameState::Wait_Input); }, 300));
      ASSERT_TRUE(window->Check_Can_Zuvo());
      TPa_Image *a = window->Hint_Pa(), *b = window->Hint_Pb();
      Tap_Cell(a->Index_X, a->Index_Y);
      Tap_Cell(b->Index_X, b->Index_Y);
    };
    for (int i = 0; i < 4; ++i) pair();
    Run_Until([&] { return window->IsNext(TGameState::Wait_Input); }, 300);
    h->StepSeconds(4);
    pair();
    h->Step(19);
  }
  std::unique_ptr<engine::sdl::SdlWindow> sdl_window;
};

TEST_F(ScreensShot, TheScreensOfAChallenge) {
  Mid_Game();
  Save("Challenge_Play.png");
  window->Back_Button->Click();
  ASSERT_TRUE(Run_Until([] { return TPause_Game_Window::Is_Active(); }, 60));
  h->Step(3);
  Save("Pause_Game_Window.png");
  Press_Key(engine::Key::Down);
  Press_Key(engine::Key::Down);
  h->Step(3);
  Save("Pause_Game_Window_Cursor.png");
  TPause_Game_Window::Instance()->Continue_Button->Click();
  h->StepSeconds(0.5f);
  Group()->Display_You_Win();  // the player cleared first
  TPlay_Result result;
  result.Level = 23;
  result.Star = 3;
  result.Play_Time = 41.37f;
  result.Old_Stars = 19;
  TStar_Score_Window::Instance()->Show(std::move(result));
  TPlay_Game_Window::Off();
  poster->Complete(poster->posts.size() - 1, 200,
                   Body("TTitle_Service", "TRet_Update_LeaderBoard",
                        R"({"Total_LeaderBoard_User_Count":128,"Owner_LeaderBoard_User_Data":{"Idx":11,"User_Data":{"Id":1,"NickName":"Me"},"Level":23,"Star":22,"Play_Time":41.37},)"
                        R"("Total_LeaderBoard_User_Win_Count":40,"Owner_LeaderBoard_User_Win_Data":{"Idx":6,"User_Data":{"Id":1,"NickName":"Me"},"Win":5,"Play_Time":300}})"));
  h->StepSeconds(7.5f);
  Save("Star_Score_Window.png");
  Press_Key(engine::Key::Down);
  Press_Key(engine::Key::Right);
  h->Step(3);
  Save("Star_Score_Window_Cursor.png");
}

// A bomber's aims and explosions over the board, the challenger's board replaying.
TEST_F(ScreensShot, ABombersEffects) {
  Mid_Game();
  ASSERT_TRUE(Run_Until([&] { return window->IsNext(TGameState::Wait_Input); }, 300));
  window->Bomber_Button->Click();
  ASSERT_TRUE(Run_Until([&] { return window->GameState() == TGameState::Disp_Zuvo_OK1; }, 300));
  h->Step(5);
  Save("Effects_Bomber.png");
}

// A link round the top row of a full board: its path runs through the ring above the
// shape, over the timer's plate, while the challenger's board replays.
TEST_F(ScreensShot, ALinkAboveTheTopRow) {
  TBoard_Mask mask(10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) mask.Set(x, y, !(y == 0 && (x == 2 || x == 7)));
  RandomSource random(11);
  std::vector<TCell> cells = {{2, 0}, {7, 0}};
  for (const TCell c : TZuvo::Instance().Generate_Level(mask, &random)) cells.push_back(c);
  Challenge(cells);
  if (HasFatalFailure()) return;
  h->StepSeconds(2);
  Tap_Cell(2, 0);
  Tap_Cell(7, 0);
  ASSERT_EQ(window->GameState(), TGameState::Disp_Zuvo_OK0);
  h->Step(5);
  Save("Challenge_Link_Above.png");
}

}  // namespace
