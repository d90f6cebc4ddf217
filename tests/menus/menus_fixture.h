#pragma once
// The title scene in the headless harness against the real game server, started in
// the test's own folder on a free loopback port. The database can be seeded before the
// server starts: ranked players, a player part-way through the levels on this device,
// other players' records of a level.

#include <gtest/gtest.h>

#include <chrono>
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
#include "engine/harness.h"
#include "engine/image_codec.h"
#include "engine/picture.h"
#include "engine/preferences.h"
#include "menus/leaderboard_user_page.h"
#include "menus/levels_window.h"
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
#include "server/sqlite_storage.h"

inline constexpr const char* kTest_Device = "MENUSTEST001";

struct TMenus_Seed {
  int ranked_players = 0;        // other players with figures in both rankings
  int owner_cleared = 0;         // levels 1..n cleared by this device's player
  std::vector<int> record_level; // levels of which every ranked player has a record
};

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
  void Start(const TMenus_Seed& seed = {}, int language = 10, bool wait_menu = true) {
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
    o.screen_width = 720;
    o.screen_height = 1280;
    // Generated resources and shipped pictures sit side by side, as the build makes them.
    const auto generated = folder / "generated";
    std::filesystem::create_directories(generated / "resources");
    std::filesystem::create_directories(generated / "shipped");
    o.extra_resource_roots = {generated / "resources"};
    h = std::make_unique<engine::Harness>(o);
    Write_Test_Background(generated / "shipped" / "Bg_Test.png");
    h->GetEngine().Device().SetIdentifier(kTest_Device);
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
  // Waits for every request to end and its event to be delivered.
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
  std::unique_ptr<quellor::server::TGame_Server> server;
  std::unique_ptr<engine::Harness> h;

 private:
  static int& Counter() {
    static int n = 0;
    return n;
  }

  void Seed(const TMenus_Seed& seed) {
    if (seed.ranked_players == 0 && seed.owner_cleared == 0) return;
    using namespace quellor::server;
    TSqlite_Settings settings;
    settings.path = (folder / "quellor-server.sqlite").string();
    settings.synchronous_full = false;
    std::string error;
    auto storage = TSqlite_Storage::Open(settings, &error);
    ASSERT_TRUE(storage) << error;
    const char* countries[] = {"tw", "us", "jp", "de", "fr", "br", "kr", "gb"};
    ASSERT_TRUE(storage->Write([&](TStorage_Tx& tx) {
      for (int i = 0; i < seed.ranked_players; ++i) {
        TPlayer p;
        p.nickname = "Player " + std::to_string(i + 1);
        p.os = i % 3 == 0 ? "iOS" : "Android";
        p.country = countries[i % 8];
        p.hints = 30;
        p.created_at = p.login_at = 1'700'000'000;
        p.stars_total = 3 * (seed.ranked_players - i);
        p.level_top = seed.ranked_players - i;
        p.time_total = 30.0 * (i + 1);
        p.level_reach_at = 1'700'000'000 + i;
        p.wins = (seed.ranked_players - i) / 2;
        p.win_time = 20.0 * (i + 1);
        p.win_reach_at = 1'700'000'000 + i;
        p.cleared_count = p.level_top;
        const int64_t id = tx.CreatePlayer(p);
        ranked_ids.push_back(id);
        for (int level : seed.record_level) {
          tx.PutProgress(id, TLevel_Progress{level, 3, 40.0 + i, false});
          tx.PutRecord(TPlay_Record{id, level, "[Data]\r\n0=6,40.5\r\n", 40.5, 1'700'000'000});
        }
      }
      if (seed.owner_cleared > 0) {
        TPlayer owner;
        owner.nickname = "Tester";
        owner.os = "Android";
        owner.country = "tw";
        owner.hints = 30;
        owner.created_at = owner.login_at = 1'700'000'000;
        owner_id = tx.CreatePlayer(owner);
        tx.LinkDevice(kTest_Device, owner_id);
        for (int level = 1; level <= seed.owner_cleared; ++level) {
          tx.PutProgress(owner_id, TLevel_Progress{level, 1 + level % 3, 20.0 + level % 7, level % 5 == 0});
        }
        owner.id = owner_id;
        tx.SumProgress(owner);
        owner.level_reach_at = 1'700'000'100;
        tx.UpdatePlayer(owner);
      }
    }));
  }
};
