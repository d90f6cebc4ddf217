#pragma once
// A headless game for the account windows: base's and account's behaviours, the test
// scene "Account_Windows" (both windows, a row of profile pictures, a flag, two
// shipped-file pictures), a sound output that records what is played, and the game's
// own link to a real game server started in this process for the whole suite. Each
// harness is one device: its own data folder and its own device id.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "account/account_behaviours.h"
#include "account/flag_image.h"
#include "account/profile_cache.h"
#include "account/profile_image.h"
#include "base/base_behaviours.h"
#include "base/game_data.h"
#include "base/helper.h"
#include "base/message_toast.h"
#include "base/text_datas.h"
#include "common/state_reset.h"
#include "engine/app_paths.h"
#include "engine/audio_system.h"
#include "engine/headless/harness.h"
#include "net/client.h"
#include "net/event_args.h"
#include "net/game_net_glue.h"
#include "net/leaderboard_datas.h"
#include "net/level_datas.h"
#include "net/send_cmd.h"
#include "net/title_client.h"
#include "net/user.h"
#include "server/game_server.h"

// Every clip started, by resource name.
class TRecording_Audio : public engine::NullAudioOutput {
 public:
  Voice Start(const engine::AudioClip& clip, float volume, bool loop) override {
    played.push_back(clip.name);
    return NullAudioOutput::Start(clip, volume, loop);
  }
  std::vector<std::string> played;
};

// The game's glue with a device id of the test's choosing.
class TDevice_Glue : public TGame_Net_Glue {
 public:
  explicit TDevice_Glue(std::string id) : Id(std::move(id)) {}
  std::string Device_Id() override { return Id; }
  std::string Id;
};

// One game server for the suite, on a free loopback port.
class TShared_Server {
 public:
  static const std::string& Url() {
    static TShared_Server server;
    return server.url_;
  }

 private:
  TShared_Server() {
    folder_ = std::filesystem::temp_directory_path() / ("quellor-account-server-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::string error;
    server_ = quellor::server::StartEmbeddedServer(folder_.string(), &url_, &error);
    if (!server_) ADD_FAILURE() << "server: " << error;
  }
  ~TShared_Server() {
    if (server_) server_->Stop();
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::filesystem::path folder_;
  std::string url_;
  std::unique_ptr<quellor::server::GameServer> server_;
};

// Each device starts from a clean game: every registered reset.
inline void Reset_Game_State() { quellor::ResetAllState(); }

// One device: a harness on its own folder, logged in (or not) to the shared server.
class TDevice : public engine::Trackable {
 public:
  explicit TDevice(const std::string& device_id, int language = TGameData::English,
                   std::shared_ptr<engine::RenderBackend> renderer = nullptr, int width = 720, int height = 1280) {
    RegisterBaseBehaviours();
    RegisterAccountBehaviours();
    Reset_Game_State();
    engine::HarnessOptions o;
    o.extra_scene_roots = {engine::AppPaths::SourceAssets() / "test" / "account" / "scenes"};
    o.extra_resource_roots = {engine::AppPaths::SourceAssets() / "test" / "account" / "resources"};
    o.audio = audio;
    o.generated_shipped = engine::AppPaths::SourceAssets() / "test" / "account" / "shipped";
    o.renderer = std::move(renderer);
    o.screen_width = width;
    o.screen_height = height;
#ifdef QUELLOR_GENERATED_RESOURCES_DIR
    // The game's own pictures and sounds first; the test's stand in where the build has none.
    o.extra_resource_roots.insert(o.extra_resource_roots.begin(), QUELLOR_GENERATED_RESOURCES_DIR);
#endif
    h = std::make_unique<engine::Harness>(o);
    TNet_Glue::Set_Current(std::make_shared<TDevice_Glue>(device_id));
    TSend_Cmd::Set_Poster(nullptr);
    TSend_Cmd::Settings().JSON_Server_Url.clear();
    TSend_Cmd::Settings().Embedded_Server_Url = TShared_Server::Url();
    TGameData::Instance().Set_systemLanguage(language);
    TText_Datas::Instance().Init();
    TClient::Instance();
    TTitle_Client::Instance();
    EXPECT_TRUE(h->LoadScene("Account_Windows")) << (h->Log().empty() ? "" : h->Log().back());
    TEventArgs::Add_OnEventArgs(this, [this](const TEventArgs& e) { events.push_back(e); });
    h->Step();
  }
  ~TDevice() {
    TEventArgs::Remove_OnEventArgs(this);
    h.reset();
    Reset_Game_State();
    TNet_Glue::Set_Current(nullptr);
  }

  // Frames in real time until done() or 15 s.
  bool Run_Until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      h->Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Waits for the next event of that id (delivered from now on).
  std::optional<TEventArgs> Wait_For(TEventArgs::IDs id) {
    const size_t from = events.size();
    auto found = [&]() -> const TEventArgs* {
      for (size_t i = from; i < events.size(); ++i)
        if (events[i].ID == id || events[i].ID == TEventArgs::IDs::Ret_Disconnect) return &events[i];
      return nullptr;
    };
    if (!Run_Until([&] { return found() != nullptr; })) return std::nullopt;
    return *found();
  }
  bool Login() {
    TClient::Instance().Req_Login();
    auto e = Wait_For(TEventArgs::IDs::Ret_Login);
    return e && e->ID == TEventArgs::IDs::Ret_Login && TUsers::Instance().Owner;
  }
  int Owner_Id() const { return TUsers::Instance().Owner ? TUsers::Instance().Owner->Id : 0; }
  bool Played(const std::string& clip) const {
    return std::find(audio->played.begin(), audio->played.end(), clip) != audio->played.end();
  }

  std::shared_ptr<TRecording_Audio> audio = std::make_shared<TRecording_Audio>();
  std::unique_ptr<engine::Harness> h;
  std::vector<TEventArgs> events;
};

// A fresh e-mail address per call, so tests never share a login on the shared server.
inline std::string Fresh_Email(const std::string& stem) {
  static int n = 0;
  return stem + std::to_string(::getpid()) + "x" + std::to_string(++n) + "@example.com";
}
inline std::string Fresh_Device(const std::string& stem) {
  static int n = 0;
  return stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(++n);
}
