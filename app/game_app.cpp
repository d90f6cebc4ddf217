#include "app/game_app.h"

#include <SDL.h>

#include <cstdio>
#include <fstream>
#include <iostream>

#include "account/profile_cache.h"
#include "app/game_behaviours.h"
#include "base/helper_ads.h"
#include "gameplay/autoplay.h"
#include "gameplay/play_level_flow.h"
#include "net/game_net_glue.h"
#include "net/net_glue.h"
#include "common/debug_log.h"
#include "engine/engine.h"
#include "engine/resource_store.h"
#include "engine/sdl/frame_pacer.h"
#include "engine/sdl/sdl_audio.h"
#include "engine/sdl/sdl_image_codec.h"
#include "engine/sdl/sdl_input.h"
#include "engine/sdl/sdl_renderer.h"
#include "engine/sdl/sdl_window.h"
#include "engine/sdl/ttf_text_measurer.h"
#include "menus/levels_window.h"
#include "menus/menus_autoplay.h"
#include "menus/title_manger.h"
#include "net/game_net_glue.h"
#include "net/net_glue.h"
#include "net/send_cmd.h"
#include "server/game_server.h"

namespace quellor::app {
namespace {

double MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Restores the previous debug-log sink when the run ends.
class LogTarget {
 public:
  explicit LogTarget(const std::string& file) {
    if (!file.empty()) {
      out_ = std::make_shared<std::ofstream>(file, std::ios::app);
      if (!*out_) std::cerr << "quellor: cannot open the log file " << file << "\n";
    }
    auto out = out_;
    previous_ = quellor::SetDebugLogSink([out](std::string_view line) {
      std::ostream& o = out && *out ? static_cast<std::ostream&>(*out) : std::cerr;
      o << line << '\n';
      o.flush();
    });
  }
  ~LogTarget() { quellor::SetDebugLogSink(std::move(previous_)); }
  LogTarget(const LogTarget&) = delete;
  LogTarget& operator=(const LogTarget&) = delete;

 private:
  std::shared_ptr<std::ofstream> out_;
  quellor::DebugLogSink previous_;
};

std::string ReadSettingsFile(const std::filesystem::path& file, bool required, bool& ok) {
  ok = true;
  auto text = engine::ResourceStore::ReadFile(file);
  if (text) return *text;
  if (required) {
    ok = false;
    quellor::DebugLog("Settings: cannot read " + file.string());
  }
  return {};
}

}  // namespace

std::filesystem::path GeneratedResources() {
  std::error_code ec;
  if (const char* env = std::getenv("QUELLOR_GENERATED_DIR"); env && std::filesystem::is_directory(env, ec))
    return env;
#ifdef QUELLOR_GENERATED_RESOURCES_DIR
  if (std::filesystem::is_directory(QUELLOR_GENERATED_RESOURCES_DIR, ec)) return QUELLOR_GENERATED_RESOURCES_DIR;
#endif
  return {};
}

int RunGame(const AppOptions& options, std::chrono::steady_clock::time_point started, RunReport* report) {
  LogTarget log(options.log_file);
  RunReport local;
  RunReport& r = report ? *report : local;

  engine::AppPaths paths = engine::AppPaths::FromEnvironment();
  std::error_code ec;
#ifdef QUELLOR_SOURCE_ASSETS_DIR
  // Started from another folder: the assets of the tree it was built from.
  if (!std::filesystem::is_directory(paths.assets / "scenes", ec)) {
    paths.assets = QUELLOR_SOURCE_ASSETS_DIR;
    paths.shipped = paths.assets / "shipped";
  }
#endif
  if (!options.data_dir.empty()) paths = engine::AppPaths::UnderFolder(options.data_dir, paths.assets);
  for (const auto& dir : {paths.config, paths.data, paths.cache}) std::filesystem::create_directories(dir, ec);

  // Deployment settings: file, then environment, then the command line.
  bool settings_ok = true;
  std::string settings_text =
      options.settings_file.empty() ? ReadSettingsFile(paths.shipped / "settings.ini", false, settings_ok)
                                    : ReadSettingsFile(options.settings_file, true, settings_ok);
  if (!settings_ok) {
    std::cerr << "quellor: cannot read the settings file " << options.settings_file << "\n";
    return 2;
  }
  auto overrides = options.settings;
  if (options.server_url) overrides.emplace_back("Server_Url", *options.server_url);
  std::vector<std::string> problems;
  DeploymentSettings settings = ResolveSettings(settings_text, ProcessEnv, overrides, problems);
  for (const auto& p : problems) quellor::DebugLog("Settings: " + p);

  // No server address: the game's own server on 127.0.0.1, its database in the data folder.
  std::unique_ptr<server::GameServer> embedded;
  r.server_url = settings.server_url;
  if (settings.server_url.empty()) {
    std::string url, error;
    embedded = server::StartEmbeddedServer(paths.data.string(), &url, &error);
    if (embedded) {
      r.server_url = url;
      quellor::DebugLog("Server: embedded at " + url);
    } else {
      quellor::DebugLog("Server: the embedded server did not start: " + error);
    }
  } else {
    quellor::DebugLog("Server: " + settings.server_url);
  }
  // The link and the advert glue read their deployment settings from here.
  TSend_Cmd::Settings().JSON_Server_Url = settings.server_url;
  TSend_Cmd::Settings().Embedded_Server_Url = settings.server_url.empty() ? r.server_url : std::string();
  THelper::Ad_Settings.banner_unit_id = settings.ad_banner_id;
  THelper::Ad_Settings.interstitial_unit_id = settings.ad_interstitial_id;
  THelper::Ad_Settings.rewarded_unit_id = settings.ad_rewarded_id;
  TProFile_Cache::Settings().facebook_graph_url = settings.facebook_graph_url;

  engine::sdl::WindowOptions wo;
  wo.width = options.window_width;
  wo.height = options.window_height;
  wo.fullscreen = options.fullscreen;
  wo.headless = options.headless;
  std::string error;
  auto window = engine::sdl::SdlWindow::Open(wo, error);
  if (!window) {
    quellor::DebugLog("Window: " + error);
    std::cerr << "quellor: " << error << " (try --headless)\n";
    return 1;
  }
  if (!options.headless && (window->VideoDriver() == "offscreen" || window->VideoDriver() == "dummy") &&
      options.screenshot.empty()) {
    // No display was found: say so, rather than run on with nothing to see.
    std::cerr << "quellor: no display found, running without a window; "
                 "use --screenshot FILE (with --seconds S) to see a frame\n";
  }
  auto measurer = std::make_shared<engine::sdl::TtfTextMeasurer>();
  if (!measurer->Ok()) quellor::DebugLog("Fonts: none could be opened; no text is drawn");
  auto codec = std::make_shared<engine::sdl::SdlImageCodec>();
  auto renderer = std::make_shared<engine::sdl::SdlRenderer>(window->Renderer(), measurer);
  auto audio = std::make_shared<engine::sdl::SdlAudio>();

  engine::EngineOptions eo;
  eo.paths = paths;
  if (auto generated = GeneratedResources(); !generated.empty()) {
    eo.extra_resource_roots.push_back(generated);
    eo.paths.generated_shipped = generated.parent_path() / "shipped";
  }
  eo.screen_width = window->PixelWidth();
  eo.screen_height = window->PixelHeight();
  eo.screen_dpi = 96 * window->PixelDensity();
  eo.text_measurer = measurer;
  eo.image_codec = codec;
  eo.renderer = renderer;
  eo.audio = audio;
  eo.use_secret_service = settings.protected_storage == "keyring";
  engine::Engine game(std::move(eo));
  game.Device().SetScreen(window->PixelWidth(), window->PixelHeight(), 96 * window->PixelDensity());
  RegisterGameBehaviours();
  TNet_Glue::Set_Current(std::make_shared<TGame_Net_Glue>());
  TLevels_Window::Home_Page_Url = settings.home_page_url;
  TLevels_Window::Store_Page_Url = settings.store_page_url;
  TTitle_Manger::On_Menu_Ready = [started] {
    char line[96];
    std::snprintf(line, sizeof line, "Start-up: menu ready after %.1f ms", MsSince(started));
    quellor::DebugLog(line);
  };
  if (options.play_level) TPlay_Level_Flow::Requested_Level = *options.play_level;
  TPlay_Level_Flow::Challenge = options.challenge;
  TAutoplay::Pace = options.autoplay_pace;
  TAutoplay::Exit_Status = -1;

  if (!game.LoadSceneNow(options.scene)) {
    std::cerr << "quellor: cannot load the scene " << options.scene << " (see the log)\n";
    return 1;
  }

  if (options.autoplay && options.play_level) {
    game.Scene().CreateObject("Autoplay").AddComponent<TAutoplay>();
  } else if (options.autoplay) {
    // From the title, through the menus.
    TMenus_Autoplay::Levels = options.autoplay_levels;
    TMenus_Autoplay::Pace = options.autoplay_pace;
    TMenus_Autoplay::Exit_Status = -1;
    TMenus_Autoplay::Cleared = 0;
    game.Scene().CreateObject("Autoplay").AddComponent<TMenus_Autoplay>();
  }

  engine::sdl::SdlInput input(*window, game);
  engine::sdl::FramePacer pacer;
  // Headless with a fixed frame time runs as fast as it can: nobody watches.
  bool paced = !(options.headless && options.fixed_dt);
  double next_shot = options.screenshot_every > 0 ? 0 : -1;
  // A picture that was asked for and not written fails the run (its exit status).
  bool shot_failed = false;
  auto save = [&](const std::filesystem::path& file) {
    // The last frame may not have been drawn (nothing had changed): draw it for the picture.
    if (!game.FrameDrawn()) {
      renderer->Draw(game.Scene());
      renderer->DrawOverlay(game.Overlay());
    }
    std::string why;
    if (window->SaveScreenshot(file, *codec, why)) {
      ++r.screenshots;
      quellor::DebugLog("Screenshot: " + file.string());
    } else {
      shot_failed = true;
      quellor::DebugLog("Screenshot: " + why);
      std::cerr << "quellor: screenshot " << file.string() << ": " << why << "\n";
    }
  };

  pacer.Tick();
  while (!game.QuitRequested()) {
    input.PollAll();
    if (game.QuitRequested()) break;
    float measured = pacer.Tick();
    game.Step(options.fixed_dt ? *options.fixed_dt : (r.frames == 0 ? 0.0f : measured));
    input.SyncTextInput();
    ++r.frames;
    if (game.FrameDrawn()) ++r.frames_drawn;
    r.game_seconds = game.Time().game_time;
    if (r.first_frame_ms < 0) {
      r.first_frame_ms = MsSince(started);
      char line[96];
      std::snprintf(line, sizeof line, "Start-up: first frame drawn after %.1f ms", r.first_frame_ms);
      quellor::DebugLog(line);
    }
    if (next_shot >= 0 && r.game_seconds + 1e-6 >= next_shot) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%05d.png", r.screenshots);
      save(std::filesystem::path(options.screenshot_dir) / name);
      next_shot += options.screenshot_every;
    }
    bool done = (options.frames && r.frames >= *options.frames) ||
                (options.seconds && r.game_seconds + 1e-6 >= *options.seconds);
    if (done && !options.screenshot.empty()) {
      save(options.screenshot);
      break;
    }
    if (game.FrameDrawn()) window->Present();
    if (done) break;
    if (paced) pacer.Rest(game, window->CanWaitForEvents());
  }
  if (game.QuitRequested() && !options.screenshot.empty()) {
    // Closed from outside: draw the last state once more for the picture.
    renderer->Draw(game.Scene());
    renderer->DrawOverlay(game.Overlay());
    save(options.screenshot);
  }
  quellor::DebugLog("Frames: " + std::to_string(r.frames) + " run, " + std::to_string(r.frames_drawn) + " drawn in " +
                    std::to_string(static_cast<int>(MsSince(started))) + " ms");
  if (embedded) embedded->Stop();
  TNet_Glue::Set_Current(nullptr);
  if (options.autoplay && !options.play_level) {
    if (TMenus_Autoplay::Exit_Status < 0) std::cout << "autoplay: failed: the run ended before the last level" << std::endl;
    if (TMenus_Autoplay::Exit_Status != 0) return 1;
  }
  if (options.autoplay && options.play_level) {
    if (TAutoplay::Exit_Status < 0) std::cout << "autoplay: failed: the run ended before the level was cleared" << std::endl;
    if (TAutoplay::Exit_Status != 0) return 1;
  }
  return shot_failed ? 1 : 0;
}

}  // namespace quellor::app
