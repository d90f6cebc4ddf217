#include "app/game_app.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "account/profile_cache.h"
#include "app/data_folder_lock.h"
#include "app/game_behaviours.h"
#include "base/helper_ads.h"
#include "gameplay/autoplay.h"
#include "gameplay/play_level_flow.h"
#include "net/game_net_glue.h"
#include "net/net_glue.h"
#include "common/debug_log.h"
#include "engine/engine.h"
#include "engine/preferences.h"
#include "engine/resource_store.h"
#include "engine/sdl/frame_pacer.h"
#include "engine/sdl/sdl_audio.h"
#include "engine/sdl/sdl_clipboard.h"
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
#ifdef __EMSCRIPTEN__
#include "engine/sdl/browser_page.h"
#else
#include "server/game_server.h"
#endif

namespace quellor::app {
namespace {

#ifdef __EMSCRIPTEN__
// No server runs inside a web page: the page plays against the server that served it.
struct EmbeddedServer {
  void Stop() {}
};
#else
using EmbeddedServer = server::GameServer;
#endif

// Uses the steady clock, so a change of the system time cannot distort the start-up figures.
double MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Where the log's lines go for one run: every line to the --log file; to standard error
// the warnings and notices, and the debug records too with --verbose. Restores the
// previous sink when the run ends.
class LogTarget {
 public:
  LogTarget(const std::string& file, bool verbose) {
    if (!file.empty()) {
      out_ = std::make_shared<std::ofstream>(file, std::ios::app);
      if (!*out_) std::cerr << "quellor: cannot open the log file " << file << "\n";
    }
    auto out = out_;
    previous_ = quellor::SetDebugLogSink([out, verbose](std::string_view line) {
      const quellor::LogLevel level = quellor::DeliveredLogLevel();
      const bool warning = level <= quellor::LogLevel::kWarning;
      if (out && *out) {
        if (warning) *out << quellor::LogLevelName(level) << ": ";
        *out << line << '\n';
        out->flush();
      }
      if (verbose || level <= quellor::LogLevel::kInfo)
        std::cerr << "quellor: " << (warning ? std::string(quellor::LogLevelName(level)) + ": " : "") << line
                  << std::endl;
    });
  }
  ~LogTarget() { quellor::SetDebugLogSink(std::move(previous_)); }
  LogTarget(const LogTarget&) = delete;
  LogTarget& operator=(const LogTarget&) = delete;

 private:
  std::shared_ptr<std::ofstream> out_;
  quellor::DebugLogSink previous_;
};

// An unreadable file gives empty text either way. Only for a required file is ok set to false; for
// an optional one the built-in defaults simply stand.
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

GameDataFolders ProgramData() {
  std::filesystem::path folder;
  if (char* base = SDL_GetBasePath()) {
    folder = base;
    SDL_free(base);
  }
  return FindGameData(folder, ProcessEnv);
}

namespace {

// The folders of this run: the installed ones, the source tree's assets when started
// elsewhere, or all under --data-dir; created when missing.
engine::AppPaths ResolvePaths(const AppOptions& options) {
  engine::AppPaths paths = engine::AppPaths::FromEnvironment();
  const GameDataFolders data = ProgramData();
  paths.assets = data.assets;
  paths.shipped = data.assets / "shipped";
  std::error_code ec;
  if (!options.data_dir.empty()) paths = engine::AppPaths::UnderFolder(options.data_dir, paths.assets);
  for (const auto& dir : {paths.config, paths.data, paths.cache}) std::filesystem::create_directories(dir, ec);
  return paths;
}

// Deployment settings: file, then environment, then the command line. False when the
// settings file named on the command line cannot be read.
bool LoadSettings(const AppOptions& options, const engine::AppPaths& paths, DeploymentSettings& settings) {
  bool settings_ok = true;
  std::string settings_text =
      options.settings_file.empty() ? ReadSettingsFile(paths.shipped / "settings.ini", false, settings_ok)
                                    : ReadSettingsFile(options.settings_file, true, settings_ok);
  if (!settings_ok) {
    std::cerr << "quellor: cannot read the settings file " << options.settings_file << "\n";
    return false;
  }
  auto overrides = options.settings;
  if (options.server_url) overrides.emplace_back("Server_Url", *options.server_url);
  if (options.server_ca) overrides.emplace_back("Server_Ca_File", *options.server_ca);
  std::vector<std::string> problems;
  settings = ResolveSettings(settings_text, ProcessEnv, overrides, problems);
  for (const auto& p : problems) quellor::Log(quellor::LogLevel::kWarning, "Settings: " + p);
  return true;
}

// No server address: the game's own server on 127.0.0.1, its database in the data
// folder. The link and the advert glue read their deployment settings from here.
std::unique_ptr<EmbeddedServer> ConnectServer(const DeploymentSettings& settings, const engine::AppPaths& paths,
                                              RunReport& r) {
  std::unique_ptr<EmbeddedServer> embedded;
  // A refused address is named on screen as the server that cannot be reached; it is
  // never replaced by ours.
  std::string server_url = settings.refused_server_url.empty() ? settings.server_url : settings.refused_server_url;
#ifdef __EMSCRIPTEN__
  if (server_url.empty()) server_url = engine::sdl::PageOrigin();
#endif
  r.server_url = server_url;
  if (!settings.refused_server_url.empty()) {
    quellor::DebugLog("Server: " + server_url + " is refused by the address rule");
  } else if (server_url.empty()) {
#ifndef __EMSCRIPTEN__
    std::string url, error;
    embedded = server::StartEmbeddedServer(paths.data.string(), &url, &error);
    if (embedded) {
      r.server_url = url;
      quellor::DebugLog("Server: embedded at " + url);
    } else {
      quellor::Log(quellor::LogLevel::kError, "the game's own server did not start: " + error);
    }
#endif
  } else {
    quellor::DebugLog("Server: " + server_url);
  }
  TSend_Cmd::Settings().JSON_Server_Url = server_url;
  TSend_Cmd::Settings().Embedded_Server_Url = server_url.empty() ? r.server_url : std::string();
  TSend_Cmd::Settings().Server_Ca_File = settings.server_ca_file;
  TSend_Cmd::Settings().Stall_Timeout_Seconds = std::max(1, static_cast<int>(std::stod(settings.server_stall_timeout)));
  TSend_Cmd::Settings().Retry_Window_Seconds = std::stod(settings.server_retry_window);
  // Cleared levels wait here until the server has answered for them.
  TSend_Cmd::Settings().Outbox_Folder = paths.data / "outbox";
  THelper::Ad_Settings.banner_unit_id = settings.ad_banner_id;
  THelper::Ad_Settings.interstitial_unit_id = settings.ad_interstitial_id;
  THelper::Ad_Settings.rewarded_unit_id = settings.ad_rewarded_id;
  TProFile_Cache::Settings().facebook_graph_url = settings.facebook_graph_url;
  return embedded;
}

// The SDL window and what draws, measures, decodes and sounds through it; destroyed in
// the reverse order.
struct Backends {
  std::unique_ptr<engine::sdl::SdlWindow> window;
  std::shared_ptr<engine::sdl::TtfTextMeasurer> measurer;
  std::shared_ptr<engine::sdl::SdlImageCodec> codec;
  std::shared_ptr<engine::sdl::SdlRenderer> renderer;
  std::shared_ptr<engine::sdl::SdlAudio> audio;
};

// The window's place between runs, in the preferences (a real window only: headless
// runs are the same every time).
constexpr const char* kWindow_X = "Window_X";
constexpr const char* kWindow_Y = "Window_Y";
constexpr const char* kWindow_Width = "Window_Width";
constexpr const char* kWindow_Height = "Window_Height";
constexpr const char* kWindow_Fullscreen = "Window_Fullscreen";

// As the last run left it, unless the command line says otherwise.
void RestoreWindowPlace(const AppOptions& options, const engine::AppPaths& paths, engine::sdl::WindowOptions& wo) {
  if (options.headless) return;
  const engine::Preferences prefs(paths.config / "preferences.json");
  if (!options.window_given && prefs.HasKey(kWindow_Width) && prefs.HasKey(kWindow_Height)) {
    const int width = prefs.GetInt(kWindow_Width), height = prefs.GetInt(kWindow_Height);
    if (width >= 200 && height >= 200 && width <= 16384 && height <= 16384) {
      wo.width = width;
      wo.height = height;
      if (prefs.HasKey(kWindow_X) && prefs.HasKey(kWindow_Y)) {
        wo.x = prefs.GetInt(kWindow_X);
        wo.y = prefs.GetInt(kWindow_Y);
      }
    }
  }
  if (!options.fullscreen && !options.window_given) wo.fullscreen = prefs.GetInt(kWindow_Fullscreen) == 1;
}

void KeepWindowPlace(const AppOptions& options, engine::Engine& game, const engine::sdl::SdlWindow& window) {
  if (options.headless || window.VideoDriver() == "offscreen" || window.VideoDriver() == "dummy") return;
  const engine::sdl::SdlWindow::Place p = window.CurrentPlace();
  engine::Preferences& prefs = game.Prefs();
  prefs.SetInt(kWindow_X, p.x);
  prefs.SetInt(kWindow_Y, p.y);
  prefs.SetInt(kWindow_Width, p.width);
  prefs.SetInt(kWindow_Height, p.height);
  prefs.SetInt(kWindow_Fullscreen, p.fullscreen ? 1 : 0);
}

bool OpenBackends(const AppOptions& options, const engine::AppPaths& paths, Backends& b) {
  engine::sdl::WindowOptions wo;
  wo.width = options.window_width;
  wo.height = options.window_height;
  wo.fullscreen = options.fullscreen;
  wo.headless = options.headless;
  RestoreWindowPlace(options, paths, wo);
  std::string error;
  b.window = engine::sdl::SdlWindow::Open(wo, error);
  if (!b.window) {
    quellor::DebugLog("Window: " + error);
    std::cerr << "quellor: " << error << " (try --headless)\n";
    return false;
  }
  const std::string driver = b.window->VideoDriver();
  if (!options.headless && (driver == "offscreen" || driver == "dummy") && options.screenshot.empty()) {
    // No display was found: say so, rather than run on with nothing to see.
    std::cerr << "quellor: no display found, running without a window; "
                 "use --screenshot FILE (with --seconds S) to see a frame\n";
  }
  b.measurer = std::make_shared<engine::sdl::TtfTextMeasurer>();
  if (!b.measurer->Ok()) quellor::Log(quellor::LogLevel::kWarning, "Fonts: none could be opened; no text is drawn");
  b.codec = std::make_shared<engine::sdl::SdlImageCodec>();
  b.renderer = std::make_shared<engine::sdl::SdlRenderer>(b.window->Renderer(), b.measurer);
  b.audio = std::make_shared<engine::sdl::SdlAudio>();
  return true;
}

engine::EngineOptions EngineOptionsFor(const engine::AppPaths& paths, const Backends& b,
                                       const DeploymentSettings& settings) {
  engine::EngineOptions eo;
  eo.paths = paths;
  if (const GameDataFolders data = ProgramData(); !data.generated_resources.empty()) {
    eo.extra_resource_roots.push_back(data.generated_resources);
    eo.paths.generated_shipped = data.generated_shipped;
  }
  eo.screen_width = b.window->PixelWidth();
  eo.screen_height = b.window->PixelHeight();
  eo.screen_dpi = 96 * b.window->PixelDensity();
  eo.text_measurer = b.measurer;
  eo.image_codec = b.codec;
  eo.renderer = b.renderer;
  eo.audio = b.audio;
  if (b.window->VideoDriver() != "offscreen" && b.window->VideoDriver() != "dummy")
    eo.clipboard = std::make_shared<engine::sdl::SdlClipboard>();
  eo.use_secret_service = settings.protected_storage == "keyring";
  return eo;
}

// The window's icon: the tile at the left end of the logo.
void SetWindowIcon(engine::Engine& game, engine::sdl::SdlWindow& window) {
  engine::SpriteRef logo = game.Resources().LoadSprite("Ui/Logo");
  if (!logo || !logo->picture) return;
  const engine::Picture& picture = *logo->picture;
  // The logo is 8:3; its tile fills the left three eighths of its height's middle.
  const int side = picture.Height() * 8 / 15;
  window.SetIcon(picture, 0, (picture.Height() - side) / 2, side);
}

// The screens' settings of this run: behaviours, the net glue, the pages, the level
// asked for and the bot's pace.
void ConfigureScreens(const AppOptions& options, const DeploymentSettings& settings,
                      std::chrono::steady_clock::time_point started) {
  RegisterGameBehaviours();
  TNet_Glue::Set_Current(std::make_shared<TGame_Net_Glue>());
  TLevels_Window::Home_Page_Url = settings.home_page_url;
  TLevels_Window::Store_Page_Url = settings.store_page_url;
  TTitle_Manger::On_Menu_Ready = [started] {
    char line[96];
    engine::Engine* game = engine::Engine::CurrentOrNull();
    std::snprintf(line, sizeof line, "Start-up: menu ready after %.1f ms (frame %lld)", MsSince(started),
                  game ? static_cast<long long>(game->Time().frame_count) : -1LL);
    quellor::DebugLog(line);
  };
  if (options.play_level) TPlay_Level_Flow::Requested_Level = *options.play_level;
  TPlay_Level_Flow::Challenge = options.challenge;
  TAutoplay::Pace = options.autoplay_pace;
  TAutoplay::Exit_Status = -1;
}

// The first scene, and the bot that plays it when asked for.
bool LoadFirstScene(const AppOptions& options, engine::Engine& game) {
  if (!game.LoadSceneNow(options.scene)) {
    std::cerr << "quellor: cannot load the scene " << options.scene << " (see the log)\n";
    return false;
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
  return true;
}

// Writes the window's pictures; one that was asked for and not written fails the run.
class Screenshots {
 public:
  Screenshots(const Backends& b, RunReport& r) : b_(b), r_(r) {}
  // The frame drawn last; a frame that had nothing new was not drawn, so the picture
  // is drawn for it (with the overlay of its UI pass).
  void Save(const std::filesystem::path& file, engine::Engine& game) {
    if (!game.FrameDrawn()) {
      b_.renderer->Draw(game.Scene());
      b_.renderer->DrawOverlay(game.Overlay());
    }
    std::string why;
    if (b_.window->SaveScreenshot(file, *b_.codec, why)) {
      ++r_.screenshots;
      quellor::DebugLog("Screenshot: " + file.string());
    } else {
      failed_ = true;
      quellor::DebugLog("Screenshot: " + why);
      std::cerr << "quellor: screenshot " << file.string() << ": " << why << "\n";
    }
  }
  bool Failed() const { return failed_; }

 private:
  const Backends& b_;
  RunReport& r_;
  bool failed_ = false;
};

// A bot that did not finish fails the run, and so does a picture not written.
int ExitStatus(const AppOptions& options, const Screenshots& shots) {
  if (options.autoplay && !options.play_level) {
    if (TMenus_Autoplay::Exit_Status < 0) std::cout << "autoplay: failed: the run ended before the last level" << std::endl;
    if (TMenus_Autoplay::Exit_Status != 0) return 1;
  }
  if (options.autoplay && options.play_level) {
    if (TAutoplay::Exit_Status < 0) std::cout << "autoplay: failed: the run ended before the level was cleared" << std::endl;
    if (TAutoplay::Exit_Status != 0) return 1;
  }
  return shots.Failed() ? 1 : 0;
}


// One run of the game: set up, then frame after frame until it quits or the run's
// frames, seconds or picture are done, then the end. Everything the frames use is held
// here, so that a browser's frames (called long after the set-up returned) find it.
class GameRun {
 public:
  GameRun(const AppOptions& options, std::chrono::steady_clock::time_point started, RunReport* report)
      : options_(options), started_(started), log_(options.log_file, options.verbose), r_(report ? *report : local_) {}

  // 0 once the first scene is loaded, else the run's exit status.
  int Start();
  // One frame; false when the run is over.
  bool Frame();
  // Between frames on a desktop: the pacer's rest.
  void Rest() {
    if (paced_) pacer_.Rest(*game_, backends_.window->CanWaitForEvents());
  }
  int Finish();

 private:
  const AppOptions options_;
  const std::chrono::steady_clock::time_point started_;
  LogTarget log_;
  RunReport local_;
  RunReport& r_;
  engine::AppPaths paths_;
  std::unique_ptr<DataFolderLock> lock_;
  DeploymentSettings settings_;
  std::unique_ptr<EmbeddedServer> embedded_;
  Backends backends_;
  std::unique_ptr<engine::Engine> game_;
  std::unique_ptr<Screenshots> shots_;
  std::unique_ptr<engine::sdl::SdlInput> input_;
  engine::sdl::FramePacer pacer_;
  // Headless with a fixed frame time runs as fast as it can: nobody watches.
  bool paced_ = true;
  double next_shot_ = -1;
};

int GameRun::Start() {
  paths_ = ResolvePaths(options_);
  // One game per data folder: a second would share its database and its player.
  lock_ = std::make_unique<DataFolderLock>(paths_.data);
  if (!lock_->Held()) {
    std::cerr << "quellor: " << lock_->Problem() << "\n";
    return 1;
  }
  if (!LoadSettings(options_, paths_, settings_)) return 2;
  embedded_ = ConnectServer(settings_, paths_, r_);
  // Without its own server the game has no levels to offer: it says why (in use by
  // another game or server, a database it cannot open) and stops.
#ifdef __EMSCRIPTEN__
  if (r_.server_url.empty()) return 1;
#else
  if (settings_.server_url.empty() && !embedded_) return 1;
#endif
  if (!OpenBackends(options_, paths_, backends_)) return 1;
  game_ = std::make_unique<engine::Engine>(EngineOptionsFor(paths_, backends_, settings_));
  engine::Engine& game = *game_;
  game.Device().SetScreen(backends_.window->PixelWidth(), backends_.window->PixelHeight(),
                          96 * backends_.window->PixelDensity());
  SetWindowIcon(game, *backends_.window);
  if (!options_.headless && backends_.window->CanWaitForEvents()) {
    engine::sdl::SdlWindow* window = backends_.window.get();
    game.Device().SetFullscreenControl([window] { return window->Fullscreen(); },
                                       [window](bool on) { window->SetFullscreen(on); });
  }
  ConfigureScreens(options_, settings_, started_);
  if (!LoadFirstScene(options_, game)) return 1;
  shots_ = std::make_unique<Screenshots>(backends_, r_);
  input_ = std::make_unique<engine::sdl::SdlInput>(*backends_.window, game);
  paced_ = !(options_.headless && options_.fixed_dt);
  next_shot_ = options_.screenshot_every > 0 ? 0 : -1;
  pacer_.Tick();
  return 0;
}

bool GameRun::Frame() {
  engine::Engine& game = *game_;
  if (game.QuitRequested()) return false;
  input_->PollAll();
  if (game.QuitRequested()) return false;
  float measured = pacer_.Tick();
  game.Step(options_.fixed_dt ? *options_.fixed_dt : (r_.frames == 0 ? 0.0f : measured));
  input_->SyncTextInput();
  ++r_.frames;
  if (game.FrameDrawn()) ++r_.frames_drawn;
  r_.game_seconds = game.Time().game_time;
  if (r_.first_frame_ms < 0) {
    r_.first_frame_ms = MsSince(started_);
    char line[96];
    std::snprintf(line, sizeof line, "Start-up: first frame drawn after %.1f ms", r_.first_frame_ms);
    quellor::DebugLog(line);
  }
  if (next_shot_ >= 0 && r_.game_seconds + 1e-6 >= next_shot_) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05d.png", r_.screenshots);
    shots_->Save(std::filesystem::path(options_.screenshot_dir) / name, game);
    next_shot_ += options_.screenshot_every;
  }
  bool done = (options_.frames && r_.frames >= *options_.frames) ||
              (options_.seconds && r_.game_seconds + 1e-6 >= *options_.seconds);
  if (done && !options_.screenshot.empty()) {
    shots_->Save(options_.screenshot, game);
    return false;
  }
  if (game.FrameDrawn()) backends_.window->Present();
  return !done;
}

int GameRun::Finish() {
  engine::Engine& game = *game_;
  quellor::DebugLog("Frames: " + std::to_string(r_.frames) + " run, " + std::to_string(r_.frames_drawn) +
                    " drawn in " + std::to_string(static_cast<int>(MsSince(started_))) + " ms");
  if (game.QuitRequested() && !options_.screenshot.empty()) {
    // Closed from outside: draw the last state once more for the picture.
    backends_.renderer->Draw(game.Scene());
    backends_.renderer->DrawOverlay(game.Overlay());
    shots_->Save(options_.screenshot, game);
  }
  KeepWindowPlace(options_, game, *backends_.window);
  if (embedded_) embedded_->Stop();
  TNet_Glue::Set_Current(nullptr);
  return ExitStatus(options_, *shots_);
}

}  // namespace

int RunGame(const AppOptions& options, std::chrono::steady_clock::time_point started, RunReport* report) {
#ifdef __EMSCRIPTEN__
  // The page calls for the frames after this has returned: the run lives as long as the page.
  auto* run = new GameRun(options, started, report);
  if (const int status = run->Start(); status != 0) return status;
  engine::sdl::RunEveryAnimationFrame([run] {
    if (run->Frame()) return true;
    std::cout << "quellor: the run ended with status " << run->Finish() << std::endl;
    return false;
  });
#else
  GameRun run(options, started, report);
  if (const int status = run.Start(); status != 0) return status;
  while (run.Frame()) run.Rest();
  return run.Finish();
#endif
}

}  // namespace quellor::app
