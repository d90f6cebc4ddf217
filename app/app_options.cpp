#include "app/app_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quellor::app {
namespace {

bool ToDouble(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end && *end == 0 && std::isfinite(out);
}

bool ToLong(const std::string& s, long& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ParseSize(const std::string& s, int& w, int& h) {
  auto x = s.find('x');
  long a = 0, b = 0;
  if (x == std::string::npos || !ToLong(s.substr(0, x), a) || !ToLong(s.substr(x + 1), b)) return false;
  if (a < 64 || b < 64 || a > 16384 || b > 16384) return false;
  w = static_cast<int>(a);
  h = static_cast<int>(b);
  return true;
}

}  // namespace

bool ParseAppOptions(int argc, const char* const* argv, AppOptions& o, std::string& error) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    // A lone "--" is the separator a launcher puts before the program's own options
    // ("./dev run -- --autoplay 3"). The game takes no operands, so what follows it is
    // read as options still.
    if (args[i] == "--") continue;
    std::string name = args[i], value;
    bool inline_value = false;
    if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      inline_value = true;
    }
    auto next = [&](std::string& out) {
      if (inline_value) {
        out = value;
        return true;
      }
      if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    auto flag = [&](bool& target) {
      if (inline_value) {
        error = name + " takes no value";
        return false;
      }
      target = true;
      return true;
    };
    std::string v;
    double d = 0;
    long n = 0;
    if (name == "--help" || name == "-h") {
      if (!flag(o.help)) return false;
    } else if (name == "--headless") {
      if (!flag(o.headless)) return false;
    } else if (name == "--fullscreen") {
      if (!flag(o.fullscreen)) return false;
    } else if (name == "--data-dir") {
      if (!next(o.data_dir)) return false;
      if (o.data_dir.empty()) return error = "--data-dir needs a folder", false;
    } else if (name == "--server-url") {
      if (!next(v)) return false;
      o.server_url = v;
    } else if (name == "--server-ca") {
      if (!next(v)) return false;
      if (v.empty()) return error = "--server-ca needs a file", false;
      o.server_ca = v;
    } else if (name == "--seconds") {
      if (!next(v)) return false;
      if (!ToDouble(v, d) || d < 0) return error = "--seconds: not a number of seconds: " + v, false;
      o.seconds = d;
    } else if (name == "--frames") {
      if (!next(v)) return false;
      if (!ToLong(v, n) || n < 1) return error = "--frames: not a positive count: " + v, false;
      o.frames = n;
    } else if (name == "--fixed-dt") {
      if (!next(v)) return false;
      if (!ToDouble(v, d) || d <= 0 || d > 1) return error = "--fixed-dt: seconds in (0, 1]: " + v, false;
      o.fixed_dt = static_cast<float>(d);
    } else if (name == "--screenshot") {
      if (!next(o.screenshot)) return false;
    } else if (name == "--screenshot-every") {
      if (inline_value) return error = "--screenshot-every takes SECONDS DIR", false;
      if (i + 2 >= args.size()) return error = "--screenshot-every needs SECONDS and DIR", false;
      if (!ToDouble(args[i + 1], d) || d <= 0) return error = "--screenshot-every: not seconds: " + args[i + 1], false;
      o.screenshot_every = d;
      o.screenshot_dir = args[i + 2];
      i += 2;
    } else if (name == "--log") {
      if (!next(o.log_file)) return false;
    } else if (name == "--window") {
      if (!next(v)) return false;
      if (!ParseSize(v, o.window_width, o.window_height)) return error = "--window: expected WxH, such as 450x800: " + v, false;
    } else if (name == "--scene") {
      if (!next(o.scene)) return false;
      if (o.scene.empty()) return error = "--scene needs a name", false;
    } else if (name == "--play-level") {
      if (!next(v)) return false;
      if (!ToLong(v, n) || n < 0 || n > 1000000) return error = "--play-level: not a level number: " + v, false;
      o.play_level = static_cast<int>(n);
      o.scene = "Play";
    } else if (name == "--autoplay") {
      // An optional count: "--autoplay", "--autoplay 5" or "--autoplay=5".
      o.autoplay = true;
      if (inline_value || (i + 1 < args.size() && ToLong(args[i + 1], n))) {
        if (!next(v)) return false;
        if (!ToLong(v, n) || n < 1 || n > 100000) return error = "--autoplay: a number of levels: " + v, false;
        o.autoplay_levels = static_cast<int>(n);
      }
    } else if (name == "--challenge") {
      if (!flag(o.challenge)) return false;
    } else if (name == "--autoplay-pace") {
      if (!next(v)) return false;
      if (!ToDouble(v, d) || d < 0 || d > 60) return error = "--autoplay-pace: seconds in [0, 60]: " + v, false;
      o.autoplay_pace = static_cast<float>(d);
    } else if (name == "--settings") {
      if (!next(o.settings_file)) return false;
    } else if (name == "--setting") {
      if (!next(v)) return false;
      auto eq = v.find('=');
      if (eq == std::string::npos || eq == 0) return error = "--setting: expected KEY=VALUE: " + v, false;
      o.settings.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else {
      error = "unknown option: " + args[i] + " (see --help)";
      return false;
    }
  }
  return true;
}

std::string HelpText() {
  return R"(Usage: quellor [options]

Quellor, a tile-linking puzzle game.

Options:
  --help                      this text
  --                          ignored: the separator of launchers (./dev run -- ARGS);
                              the options after it are read as usual
  --headless                  no display: offscreen video, dummy audio
  --data-dir DIR              keep preferences, protected storage, cache and the
                              embedded server's database under DIR (config/, data/,
                              cache/), so that runs can be isolated
  --server-url URL            the game server (overrides the settings); without one
                              the game starts its own server on 127.0.0.1
  --server-ca FILE            trust the game server's own certificate (PEM), as a
                              server made by `quellor-server make-cert` has
  --seconds S                 quit after S seconds of game time
  --frames N                  quit after N frames
  --fixed-dt SECONDS          every frame advances the game by exactly SECONDS; with
                              --headless the frames run as fast as they can
  --screenshot FILE           write the last frame to FILE (PNG) when quitting
  --screenshot-every S DIR    write a frame every S seconds of game time into DIR
  --log FILE                  write the debug log to FILE (one line per entry);
                              without it, the log goes to standard error
  --window WxH                window size in screen points (default 450x800)
  --fullscreen                start full screen (F11 toggles)
  --scene NAME                the first scene (default: Title; gallery shows every UI element)
  --play-level N              log in and play level N at once (0: the server's choice);
                              after the result an end card offers retry and next
  --autoplay [N]              a bot plays: from the title, N levels (default 1) through
                              the menus, tapping buttons and tiles where they are drawn;
                              with --play-level the open level only. One line per level
                              "autoplay: level L cleared in T s, S stars, M pairs"; exits
                              0 after the last (1 and a reason when one could not be
                              finished)
  --autoplay-pace SECONDS     the bot's time for one pair (default 0.6)
  --challenge                 with --play-level: play against the first challenger the
                              server offers (another player's recorded play of the
                              level), alone when there is none
  --settings FILE             deployment settings file (default: the shipped
                              settings.ini in the assets' shipped folder)
  --setting KEY=VALUE         override one deployment setting

Deployment settings, in the [Deployment] section of the settings file; each can be
overridden by its environment variable, and that by --setting (or --server-url,
--server-ca):
  Server_Url           QUELLOR_SERVER_URL          empty: the embedded server
  Server_Ca_File       QUELLOR_SERVER_CA_FILE      the game server's certificate (PEM)
  Server_Stall_Timeout QUELLOR_SERVER_STALL_TIMEOUT  seconds without a byte (30)
  Server_Retry_Window  QUELLOR_SERVER_RETRY_WINDOW   seconds of retries before the
                                                   link counts as lost (60)
  Home_Page_Url        QUELLOR_HOME_PAGE_URL
  Store_Page_Url       QUELLOR_STORE_PAGE_URL
  Ad_App_Key           QUELLOR_AD_APP_KEY
  Ad_Banner_Id         QUELLOR_AD_BANNER_ID
  Ad_Interstitial_Id   QUELLOR_AD_INTERSTITIAL_ID
  Ad_Rewarded_Id       QUELLOR_AD_REWARDED_ID
  Protected_Storage    QUELLOR_PROTECTED_STORAGE   keyring or file
  Facebook_Graph_Url   QUELLOR_FACEBOOK_GRAPH_URL  base of Facebook's Graph API (profile pictures)
Server and page addresses must be https://, or http:// to this machine (loopback).

Other environment: QUELLOR_ASSETS_DIR (the assets folder), SDL_VIDEODRIVER,
SDL_AUDIODRIVER. Keys: Escape is back, F11 toggles full screen; in a level the
arrows move the board cursor, Enter taps, H hint, S shuffle, B bomber (a gamepad's
D-pad, A, X, Y, shoulder and B buttons do the same).
)";
}

}  // namespace quellor::app
