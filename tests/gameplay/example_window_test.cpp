// The template's example screen as a player meets it: its scene in the headless game,
// the game's own server embedded on 127.0.0.1, taps, the back key, time passing, and
// the texts it shows.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "base/busy_window.h"
#include "base/game_data.h"
#include "base/message_window.h"
#include "base/text_datas.h"
#include "engine/headless/harness.h"
#include "engine/sdl/sdl_image_codec.h"
#include "engine/sdl/sdl_renderer.h"
#include "engine/sdl/sdl_window.h"
#include "engine/sdl/ttf_text_measurer.h"
#include "gameplay/example_window.h"
#include "offscreen.h"
#include "gameplay/gameplay_behaviours.h"
#include "net/event_args.h"
#include "net/game_net_glue.h"
#include "net/send_cmd.h"
#include "net/user.h"
#include "server/game_server.h"

namespace {

engine::HarnessOptions Options() {
  engine::HarnessOptions o;
  o.extra_scene_roots = {std::filesystem::path(std::getenv("QUELLOR_SOURCE_DIR")) / "assets/test/gameplay/scenes"};
  return o;
}

class ExampleWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterGameplayBehaviours();
    engine::HarnessOptions options = Options();
    if (offscreen.renderer) {
      options.renderer = offscreen.renderer;
      options.screen_width = offscreen.window->PixelWidth();
      options.screen_height = offscreen.window->PixelHeight();
    }
    h = std::make_unique<engine::Harness>(options);
    std::string error;
    server = quellor::server::StartEmbeddedServer((h->Folder() / "server").string(), &server_url, &error);
    ASSERT_TRUE(server) << error;
    TSend_Cmd::Settings().Embedded_Server_Url = server_url;
    TNet_Glue::Set_Current(std::make_shared<TGame_Net_Glue>());
    TGameData::Instance().Set_systemLanguage(TGameData::English);
    TText_Datas::Instance().Init();
    ASSERT_TRUE(h->LoadScene("Example_Screen"));
    h->Step();
  }
  // The game's state (link, records, glue) is reset before each test by the suite's main.
  void TearDown() override {
    h.reset();  // before the window that draws it and the server it talks to
    offscreen = {};
    server.reset();
  }

  // Frames until done() holds, in real time too (the server answers on its own
  // threads); at most 10 s.
  bool StepUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      h->Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  bool ShowsThePlayer() { return !h->TextOf("Player_Id_Text").empty(); }
  bool Spinning() { return h->IsActive("Busy_Image"); }

  TOffscreen offscreen;  // only where a screenshot is asked for (ExampleWindowShot)
  std::unique_ptr<engine::Harness> h;
  std::unique_ptr<quellor::server::GameServer> server;
  std::string server_url;
};

TEST_F(ExampleWindow, ShowsThePlayerIdTheServerGaveAndClosesOnClose) {
  EXPECT_EQ(h->FindAny("Example_Window"), nullptr) << "built from its resource when first asked for";
  TExample_Window* window = TExample_Window::Instance();
  ASSERT_NE(window, nullptr);
  window->Show();
  h->Step();
  EXPECT_TRUE(h->IsActive("Example_Window"));
  EXPECT_EQ(h->TextOf("Title_Text"), "Player ID");
  EXPECT_EQ(h->TextOf("Close_Button_Text"), "Close");

  ASSERT_TRUE(StepUntil([&] { return ShowsThePlayer(); })) << "no reply from the embedded server";
  ASSERT_TRUE(TUsers::Instance().Owner);
  const int id = TUsers::Instance().Owner->Id;
  EXPECT_NE(id, TUsers::kPlaceholder_Owner_Id) << "an id the server gave";
  EXPECT_EQ(h->TextOf("Player_Id_Text"), std::to_string(id));
  EXPECT_FALSE(Spinning());
  h->StepSeconds(2 * TExample_Window::Spinner_Delay);
  EXPECT_FALSE(Spinning()) << "the spinner's task went with the reply";

  ASSERT_TRUE(h->Tap("Close_Button"));
  EXPECT_FALSE(h->IsActive("Example_Window"));
}

TEST_F(ExampleWindow, SpinnerTurnsOnlyWhileTheReplyIsSlow) {
  server->Stop();  // no reply will come
  TExample_Window::Instance()->Show();
  h->StepSeconds(TExample_Window::Spinner_Delay / 2);
  EXPECT_FALSE(Spinning()) << "a quick reply shows no spinner";
  h->StepSeconds(TExample_Window::Spinner_Delay);
  EXPECT_TRUE(Spinning());
  EXPECT_FALSE(ShowsThePlayer());
  h->PressBack();
  EXPECT_FALSE(h->IsActive("Example_Window"));
}

TEST_F(ExampleWindow, BackKeyClosesItAndOnlyTheMessageOverIt) {
  TExample_Window::Instance()->Show();
  ASSERT_TRUE(StepUntil([&] { return ShowsThePlayer(); }));
  TMessage_Window::Instance()->Show("Quit?", "OK", nullptr, "Cancel", [] { TMessage_Window::Off(); });
  h->Step();
  h->PressBack();
  EXPECT_FALSE(h->IsActive("Message_Window"));
  EXPECT_TRUE(h->IsActive("Example_Window")) << "one press, one window";
  h->PressBack();
  EXPECT_FALSE(h->IsActive("Example_Window"));
}

TEST_F(ExampleWindow, AReplyAfterTheWindowIsGoneReachesNothing) {
  TExample_Window::Instance()->Show();
  h->FindAny("Example_Window")->Destroy();
  h->Step();
  EXPECT_EQ(h->FindAny("Example_Window"), nullptr);
  // Its listener and its spinner task went with it: the reply arrives and the
  // spinner's time passes without touching the freed window (ASan would see it).
  ASSERT_TRUE(StepUntil([] {
    const auto& owner = TUsers::Instance().Owner;
    return owner && owner->Id != TUsers::kPlaceholder_Owner_Id;
  }));
  h->StepSeconds(2 * TExample_Window::Spinner_Delay);
  EXPECT_EQ(TEventArgs::Listener_Count(), 0u);
}

// QUELLOR_SCREENSHOT_DIR=folder: the window as the SDL backend draws it, written as
// Example_Window.png for a person to look at.
class ExampleWindowShot : public ExampleWindow {
 protected:
  void SetUp() override {
    if (!std::getenv("QUELLOR_SCREENSHOT_DIR")) GTEST_SKIP() << "no QUELLOR_SCREENSHOT_DIR";
    offscreen = TOffscreen();
    ASSERT_TRUE(offscreen.renderer);
    ExampleWindow::SetUp();
  }
};

TEST_F(ExampleWindowShot, DrawnAsThePlayerSeesIt) {
  TExample_Window::Instance()->Show();
  ASSERT_TRUE(StepUntil([&] { return ShowsThePlayer(); }));
  h->StepSeconds(0.5f);
  const auto file = std::filesystem::path(std::getenv("QUELLOR_SCREENSHOT_DIR")) / "Example_Window.png";
  engine::sdl::SdlImageCodec codec;
  std::string why;
  ASSERT_TRUE(offscreen.window->SaveScreenshot(file, codec, why)) << why;
  EXPECT_GT(std::filesystem::file_size(file), 0u);
}

}  // namespace
