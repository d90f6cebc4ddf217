// Pictures of the play window to look at, drawn with the SDL backend and the generated
// art: a hint, the bomber, the pause question, the too-few-points question. Skipped
// unless QUELLOR_SCREENSHOT_DIR names a folder:
//   QUELLOR_SCREENSHOT_DIR=/tmp/shots build/debug/tests/gameplay/gameplay_test --gtest_filter='PlayShot*'
#include <filesystem>

#include "base/game_data.h"
#include "base/text_datas.h"
#include "common/random_source.h"
#include "engine/sdl/sdl_image_codec.h"
#include "offscreen.h"
#include "play_fixture.h"

namespace {

class PlayShot : public PlayFixture {
 public:
  void SetUp() override {
    if (!std::getenv("QUELLOR_SCREENSHOT_DIR")) GTEST_SKIP() << "no QUELLOR_SCREENSHOT_DIR";
    offscreen = std::make_unique<TOffscreen>();
    ASSERT_TRUE(offscreen->renderer);
    PlayFixture::SetUp();
    TGameData::Instance().Set_systemLanguage(TGameData::English);
    TText_Datas::Instance().Init();
    // A full board dealt into a clearable order, as the server's levels are.
    TBoard_Mask mask(10, 10);
    for (int y = 1; y < 9; ++y)
      for (int x = 0; x < 10; ++x) mask.Set(x, y, (x + y) % 7 != 0);
    RandomSource random(11);
    Start(23, TZuvo::Instance().Generate_Level(mask, &random), 30);
    h->StepSeconds(0.5f);
  }
  void TearDown() override {
    PlayFixture::TearDown();
    offscreen.reset();
  }
  void More_Options(engine::HarnessOptions& options) override {
    options.renderer = offscreen->renderer;
    options.screen_width = offscreen->window->PixelWidth();
    options.screen_height = offscreen->window->PixelHeight();
    options.extra_resource_roots.insert(options.extra_resource_roots.begin(), QUELLOR_GENERATED_RESOURCES_DIR);
  }
  void Shot(const char* name) {
    const auto file = std::filesystem::path(std::getenv("QUELLOR_SCREENSHOT_DIR")) / name;
    engine::sdl::SdlImageCodec codec;
    std::string why;
    ASSERT_TRUE(offscreen->window->SaveScreenshot(file, codec, why)) << why;
  }
  std::unique_ptr<TOffscreen> offscreen;
};

TEST_F(PlayShot, Hint) {
  ASSERT_TRUE(h->Tap("Hints_Button"));
  h->StepSeconds(1.2f);
  Shot("Play_Hint.png");
}

TEST_F(PlayShot, Bomber) {
  ASSERT_TRUE(h->Tap("Bomber_Button"));
  h->StepSeconds(1.6f);
  Shot("Play_Bomber.png");
}

TEST_F(PlayShot, Pause) {
  h->PressBack();
  h->StepSeconds(0.6f);
  Shot("Play_Pause.png");
}

TEST_F(PlayShot, TooFewPoints) {
  TUsers::Instance().Hints = 0;
  ASSERT_TRUE(h->Tap("Shuffle_Button"));
  h->StepSeconds(0.6f);
  Shot("Play_Too_Few.png");
}

}  // namespace

namespace {

TEST_F(PlayShot, KeyboardCursor) {
  for (engine::Key key : {engine::Key::Right, engine::Key::Right, engine::Key::Down, engine::Key::Enter,
                          engine::Key::Down}) {
    h->GetEngine().Input().QueueKeyDown(key);
    h->GetEngine().Input().QueueKeyUp(key);
    h->Step();
  }
  h->StepSeconds(0.3f);
  Shot("Play_Cursor.png");
}

// Past the board's bottom edge the cursor stands on the power-ups' strip.
TEST_F(PlayShot, KeyboardCursorOnTheStrip) {
  for (int i = 0; i < 12 && !window->Cursor_Button(); ++i) {
    h->GetEngine().Input().QueueKeyDown(engine::Key::Down);
    h->GetEngine().Input().QueueKeyUp(engine::Key::Down);
    h->Step();
  }
  ASSERT_NE(window->Cursor_Button(), nullptr);
  h->StepSeconds(0.3f);
  Shot("Play_Cursor_Strip.png");
}

}  // namespace
