#pragma once
// The title scene in the headless harness against the real game server, started in
// the test's own folder on a free loopback port. The database can be seeded before the
// server starts: ranked players, a player part-way through the levels on this device,
// other players' records of a level.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/game_behaviours.h"
#include "common/state_reset.h"
#include "base/helper_ads.h"
#include "core/zuvo.h"
#include "core/zuvo_data.h"
#include "engine/headless/harness.h"
#include "engine/image_codec.h"
#include "engine/picture.h"
#include "engine/preferences.h"
#include "engine/scroll_view.h"
#include "base/fader_image.h"
#include "gameplay/autoplay.h"
#include "gameplay/pause_game_window.h"
#include "gameplay/play_game_window.h"
#include "gameplay/play_level_flow.h"
#include "gameplay/star_score_window.h"
#include "menus/leaderboard_user_page.h"
#include "menus/leaderboard_window.h"
#include "menus/levels_page_window.h"
#include "menus/unlocked_level_window.h"
#include "menus/levels_window.h"
#include "menus/menus_hand_over.h"
#include "menus/menus_behaviours.h"
#include "menus/play_link.h"
#include "menus/title_manger.h"
#include "net/client.h"
#include "net/event_args.h"
#include "net/game_net_glue.h"
#include "net/leaderboard_datas.h"
#include "net/level_datas.h"
#include "net/net_glue.h"
#include "net/send_cmd.h"
#include "net/title_client.h"
#include "net/user.h"
#include "server/game_server.h"
#include "tests/menus/seed_players.h"

inline constexpr const char* kTest_Device = "MENUSTEST001";

// The menus' real partners, except that opening the play window only counts.
inline void Count_Play_Shows(int& shown) {
  struct TCounting_Hand_Over : TMenus_Hand_Over {
    explicit TCounting_Hand_Over(int& shown) : shown(shown) {}
    void Show_Play() override { ++shown; }
    int& shown;
  };
  TMenus_Partners::Set(std::make_shared<TCounting_Hand_Over>(shown));
}

class MenusTest : public ::testing::Test {
 protected:
  MenusTest() {
    RegisterGameBehaviours();
  }
  ~MenusTest() override {
    h.reset();
    if (server) server->Stop();
    quellor::ResetAllState();
    TNet_Glue::Set_Current(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  // Seeds the database, starts the server and the harness, loads the title scene
  // and lets the title manager log in and show the levels window.
  void Start(const TMenus_Seed& seed = {}, int language = 10, bool wait_menu = true,
             std::shared_ptr<engine::RenderBackend> renderer = nullptr, int width = 720, int height = 1280) {
    if (!folder.empty()) {  // a test that starts again: the earlier run's folder goes
      h.reset();
      server.reset();
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    }
    folder = std::filesystem::temp_directory_path() /
             ("quellor-menus-" + std::to_string(::getpid()) + "-" + std::to_string(++Counter()));
    std::filesystem::create_directories(folder);
    Seed(seed);
    std::string url, error;
    server = quellor::server::StartEmbeddedServer(folder.string(), &url, &error);
    ASSERT_TRUE(server) << error;
    quellor::ResetAllState();
    TSend_Cmd::Settings().JSON_Server_Url.clear();
    TSend_Cmd::Settings().Embedded_Server_Url = url;
    TNet_Glue::Set_Current(std::make_shared<TGame_Net_Glue>());
    engine::HarnessOptions o;
    o.screen_width = width;
    o.screen_height = height;
    o.renderer = std::move(renderer);
    // Generated resources and shipped pictures sit side by side, as the build makes them.
    const auto generated = folder / "generated";
    std::filesystem::create_directories(generated / "resources");
    std::filesystem::create_directories(generated / "shipped");
    o.extra_resource_roots = {generated / "resources"};
    // The build's pictures and sounds (or $QUELLOR_GENERATED_DIR's), for screens drawn
    // as a player sees them.
    std::filesystem::path built;
#ifdef QUELLOR_GENERATED_RESOURCES_DIR
    built = QUELLOR_GENERATED_RESOURCES_DIR;
#endif
    if (const char* env = std::getenv("QUELLOR_GENERATED_DIR")) built = env;
    if (!built.empty() && std::filesystem::is_directory(built)) o.extra_resource_roots.push_back(built);
    h = std::make_unique<engine::Harness>(o);
    Write_Test_Background(generated / "shipped" / "Bg_Test.png");
    h->GetEngine().Web().Settings().file_roots.push_back(generated / "shipped");
    h->GetEngine().Secrets().Set("Device_Id", kTest_Device);
    h->GetEngine().Prefs().SetInt("SystemLanguage", language);
    h->GetEngine().Ads().script.show_card = false;
    ASSERT_TRUE(h->LoadScene("Title")) << Log_Text();
    if (wait_menu) Wait_Menu();
  }

  // A small picture, as a shipped background would be.
  void Write_Test_Background(const std::filesystem::path& file) {
    engine::Picture picture(27, 48);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 27; ++x) picture.SetPixel(x, y, {0.2f, 0.5f, 0.8f, 1});
    auto png = h->GetEngine().Codec()->EncodePng(picture);
    ASSERT_TRUE(png);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
  }

  // Frames until done, letting real time pass for the server's answers (which come
  // from its own threads); false after `seconds` of real time.
  bool Until(const std::function<bool()>& done, double seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      h->Step();
      if (TSend_Cmd::Pending_Count() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // A tap at the centre of the element, as a finger would; one frame.
  void Tap_Object(const engine::GameObject& o) {
    const engine::Bounds b = o.Rect().WorldRect();
    h->TapAt({(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2});
  }
  // Until the levels window is shown and the cover has gone.
  void Wait_Menu() {
    ASSERT_TRUE(Until([&] { return TLevels_Window::Is_Active() && !h->IsActive("Fader_Image"); })) << Log_Text();
  }
  // The level ranking scrolled so that row idx is at the top of the list.
  static void Scroll_To_Ranking_Row(int idx) {
    auto* page = TLeaderBoard_User_Page::Instance();
    const float range = page->scroller->View()->ScrollRange().y;
    page->scroller->SetScrollPosition((16 + 480 + 10 + idx * (168 + 10.0f)) / range);
  }
  // Waits for every request to end and its event to be delivered.
  // The levels window, its page list, the level grid with the unlock window over it,
  // and the rankings, each handed to check(screen, root name) once it is shown; back at
  // the levels window at the end.
  void Visit_Menu_Screens(const std::function<void(const std::string&, std::string_view)>& check);

  // The Play scene on a level, until its board waits for the first tap.
  void Play(int level);
  // The pause window opened from the board and closed, then the result card once the
  // bot has cleared the board (its buttons shown), each handed to check.
  void Visit_Pause_And_Result(const std::function<void(const std::string&, std::string_view)>& check);

  bool Settle() {
    return Until([] { return TSend_Cmd::Pending_Count() == 0 && TEventArgs::EventQueue().empty(); });
  }
  std::string Log_Text() const {
    std::string all;
    for (const auto& line : h->Log()) {
      if (line.find("not found") == std::string::npos) all += line + "\n";
    }
    return all;
  }
  std::string Last_Log() const { return h && !h->Log().empty() ? h->Log().back() : std::string(); }
  engine::GameObject& Any(std::string_view name) {
    engine::GameObject* o = h->FindAny(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }

  // Player ids of the seeded ranked players.
  std::vector<int64_t> ranked_ids;
  int64_t owner_id = 0;

  std::filesystem::path folder;
  std::unique_ptr<quellor::server::GameServer> server;
  std::unique_ptr<engine::Harness> h;

 private:
  static int& Counter() {
    static int n = 0;
    return n;
  }

  void Seed(const TMenus_Seed& seed) {
    std::string error;
    ASSERT_TRUE(Seed_Players(folder / "quellor-server.sqlite", seed, kTest_Device, &ranked_ids, &owner_id, &error))
        << error;
  }
};

inline void MenusTest::Visit_Menu_Screens(const std::function<void(const std::string&, std::string_view)>& check) {
  check("levels", "Levels_Window");
  ASSERT_TRUE(h->Tap("Dispay_All_Level_Button"));
  check("page list", "Levels_Window");

  TLevels_Window::Instance()->OnClick_Page(1);
  ASSERT_TRUE(Until([] { return TLevels_Page_Window::Is_Active(); }));
  ASSERT_TRUE(Settle());
  check("level grid", "Levels_Page_Window");
  TUnlocked_Level_Window::Instance()->Show(nullptr, nullptr);
  check("unlock window", "Unlocked_Level_Window");
  h->PressBack();
  h->PressBack();
  ASSERT_TRUE(Until([] { return TLevels_Window::Is_Active() && !TFader_Image::Is_Active(); }));

  ASSERT_TRUE(h->Tap("Rank_Button"));
  ASSERT_TRUE(Until([] { return TLeaderBoard_Window::Is_Active(); }));
  ASSERT_TRUE(Settle());
  check("leaderboard", "LeaderBoard_Window");
  h->PressBack();
  ASSERT_TRUE(Until([] { return !TLeaderBoard_Window::Is_Active() && !TFader_Image::Is_Active(); }));
}

inline void MenusTest::Play(int level) {
  TPlay_Level_Flow::Requested_Level = level;
  ASSERT_TRUE(h->LoadScene("Play")) << Log_Text();
  ASSERT_TRUE(Until([] {
    TPlay_Game_Window* play = TPlay_Game_Window::Instance();
    return play && play->Is_Active() && play->GameState() == TPlay_Game_Window::TGameState::Wait_Input;
  })) << Log_Text();
}

inline void MenusTest::Visit_Pause_And_Result(const std::function<void(const std::string&, std::string_view)>& check) {
  ASSERT_TRUE(h->Tap("Back_Button"));
  ASSERT_TRUE(Until([] { return TPause_Game_Window::Is_Active(); }));
  check("pause", "Pause_Game_Window");
  h->PressBack();
  ASSERT_TRUE(Until([] { return !TPause_Game_Window::Is_Active(); }));

  // The bot clears the board through the same taps; the result card stays.
  TAutoplay::Pace = 0.3f;
  TAutoplay::Linger = 1000;
  h->Scene().CreateObject("Autoplay").AddComponent<TAutoplay>();
  ASSERT_TRUE(Until([] { return TStar_Score_Window::Is_Active(); }, 60)) << Log_Text();
  ASSERT_TRUE(Settle());
  h->StepSeconds(8);  // the stars fly in, the server answers, the buttons come
  check("result", "Star_Score_Window");
}
