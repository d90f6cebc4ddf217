/*
 * Turns the command line into an AppOptions and supplies the text for --help. ParseAppOptions
 * walks the arguments by index, wraps each option in an OptionReader and looks its name up in
 * kOptionRules, whose reader function checks the value and stores it. The OptionReader shares the
 * loop's index and error string, so a reader that consumes further arguments also moves the loop
 * past them. The first failure ends the parse with a message in error. The help text is written by
 * hand, apart from the table, so an option added to one has to be added to the other.
 */
#include "app/app_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace quellor::app {
namespace {

// Accepts only a string that is a number to its last character. strtod stops at the first
// character it can't use, so "5s" leaves end on the 's' and fails; "inf", "nan" and an overflowing
// "1e999" parse but are refused by isfinite. out may have been written even when the result is
// false.
bool ToDouble(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end && *end == 0 && std::isfinite(out);
}

// from_chars takes a leading minus but no plus sign, no spaces and no fraction. The pointer test
// refuses trailing characters ("12a"), and an empty or overflowing number comes back as an error
// code.
bool ToLong(const std::string& s, long& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Splits at the first 'x': "450x800" gives "450" and "800", while "450x800x2" fails because
// "800x2" is not a whole number. w and h are written only on success, so a refused size leaves
// them as they were.
bool ParseSize(const std::string& s, int& w, int& h) {
  auto x = s.find('x');
  long a = 0, b = 0;
  if (x == std::string::npos || !ToLong(s.substr(0, x), a) || !ToLong(s.substr(x + 1), b)) return false;
  // The range is checked while the sides are still long, which makes the casts to int below
  // lossless.
  if (a < 64 || b < 64 || a > 16384 || b > 16384) return false;
  w = static_cast<int>(a);
  h = static_cast<int>(b);
  return true;
}

// One option being read: its name as given, its "=value" if it had one, and the
// arguments after it. Each reader sets error when it returns false.
class OptionReader {
 public:
  OptionReader(const std::vector<std::string>& args, size_t& i, std::string& error)
      : args_(args), i_(i), error_(error), name_(args[i]) {
    // Only names starting with "--" are split, so "-v=1" stays whole and matches no rule. The cut
    // is at the first '=': "--setting=A=b" becomes the name "--setting" and the value "A=b".
    // "--log=" has an inline value too, an empty one. The value is copied out before name_ is
    // shortened, since both come from the same string.
    if (auto eq = name_.find('='); name_.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value_ = name_.substr(eq + 1);
      name_ = name_.substr(0, eq);
    }
  }

  const std::string& Name() const { return name_; }
  bool HasInlineValue() const { return inline_value_.has_value(); }
  // The argument ahead places after the option, or null past the end.
  const std::string* Ahead(size_t ahead) const { return i_ + ahead < args_.size() ? &args_[i_ + ahead] : nullptr; }
  // Moves the parse loop's own index. Afterwards i_ must rest on the last argument consumed,
  // because the loop adds one more itself.
  void Skip(size_t count) { i_ += count; }

  // An inline value wins and leaves the index alone; otherwise the next argument is consumed as it
  // stands, even one that starts with dashes: "--log --verbose" logs to a file named "--verbose".
  bool Value(std::string& out) {
    if (inline_value_) {
      out = *inline_value_;
      return true;
    }
    if (i_ + 1 >= args_.size()) return Fail(name_ + " needs a value");
    out = args_[++i_];
    return true;
  }
  bool Flag(bool& target) {
    if (inline_value_) return Fail(name_ + " takes no value");
    target = true;
    return true;
  }
  // Returns false so that a reader can report and leave in one statement, "return r.Fail(...)".
  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

 private:
  // args_, i_ and error_ are references into ParseAppOptions, so a reader must not outlive the
  // loop step that made it.
  const std::vector<std::string>& args_;
  size_t& i_;
  std::string& error_;
  std::string name_;
  std::optional<std::string> inline_value_;
};

// A plain function pointer is enough because the lambdas in the table capture nothing; all they
// work on comes in through the two parameters.
struct OptionRule {
  std::string_view name;
  bool (*read)(OptionReader& r, AppOptions& o);
};

bool ToNumber(const std::string& s, double& out) { return ToDouble(s, out); }
bool ToNumber(const std::string& s, long& out) { return ToLong(s, out); }

// Gives the plain number type behind a target, so that ReadNumber can serve a field of type X and
// one of type std::optional<X> with the same cast.
template <typename X>
struct Unwrapped {
  using type = X;
};
template <typename X>
struct Unwrapped<std::optional<X>> {
  using type = X;
};

// The option's value read as a T that ok accepts, stored in target; else fails with
// "NAME: what: VALUE".
template <typename T, typename Target>
bool ReadNumber(OptionReader& r, Target& target, bool (*ok)(T), const char* what) {
  // Callers spell out T, as in ReadNumber<long>, since it can't be deduced from a lambda; once T
  // is known, the lambda converts to the function pointer ok.
  std::string v;
  T number{};
  if (!r.Value(v)) return false;
  // ok sees only a number that parsed, and target is untouched on failure. "--frames 0" parses,
  // fails v >= 1 and reports "--frames: not a positive count: 0".
  if (!ToNumber(v, number) || !ok(number)) return r.Fail(r.Name() + ": " + what + ": " + v);
  target = static_cast<typename Unwrapped<Target>::type>(number);
  return true;
}

// The one option with two values, which the inline form can't carry, so "=" is refused before
// anything else.
bool ReadScreenshotEvery(OptionReader& r, AppOptions& o) {
  double d = 0;
  if (r.HasInlineValue()) return r.Fail("--screenshot-every takes SECONDS DIR");
  // Looking two places ahead settles both: if DIR is there, SECONDS is too, and the dereferences
  // below can't meet a null.
  if (!r.Ahead(2)) return r.Fail("--screenshot-every needs SECONDS and DIR");
  if (!ToDouble(*r.Ahead(1), d) || d <= 0) return r.Fail("--screenshot-every: not seconds: " + *r.Ahead(1));
  o.screenshot_every = d;
  o.screenshot_dir = *r.Ahead(2);
  // For "--screenshot-every 5 shots" at index 0 this leaves the index at 2, on the folder, and the
  // loop goes on at 3.
  r.Skip(2);
  return true;
}

bool ReadWindow(OptionReader& r, AppOptions& o) {
  std::string v;
  if (!r.Value(v)) return false;
  if (!ParseSize(v, o.window_width, o.window_height)) return r.Fail("--window: expected WxH, such as 450x800: " + v);
  o.window_given = true;
  return true;
}

// An optional count: "--autoplay", "--autoplay 5" or "--autoplay=5".
bool ReadAutoplay(OptionReader& r, AppOptions& o) {
  long n = 0;
  o.autoplay = true;
  // The next argument is only peeked at, and n is thrown away: ReadNumber reads the value again,
  // consumes it and checks its range. In "--autoplay --verbose" the peek fails, so --verbose is
  // left for the loop and autoplay_levels keeps its earlier value. "--autoplay 0" does look like a
  // count and is refused, not skipped.
  if (r.HasInlineValue() || (r.Ahead(1) && ToLong(*r.Ahead(1), n))) {
    return ReadNumber<long>(r, o.autoplay_levels, [](long v) { return v >= 1 && v <= 100000; }, "a number of levels");
  }
  return true;
}

bool ReadSetting(OptionReader& r, AppOptions& o) {
  std::string v;
  if (!r.Value(v)) return false;
  auto eq = v.find('=');
  // An empty key is refused, but "KEY=" passes and stores an empty value. Only the first '='
  // separates, so a value may contain more of them.
  if (eq == std::string::npos || eq == 0) return r.Fail("--setting: expected KEY=VALUE: " + v);
  // Appended, not replaced: repeated settings are all kept, in command-line order.
  o.settings.emplace_back(v.substr(0, eq), v.substr(eq + 1));
  return true;
}

// Names are compared whole, so abbreviations are not recognised. The names are distinct and the
// order of the rows has no effect.
const OptionRule kOptionRules[] = {
    {"--help", [](OptionReader& r, AppOptions& o) { return r.Flag(o.help); }},
    {"-h", [](OptionReader& r, AppOptions& o) { return r.Flag(o.help); }},
    {"--version", [](OptionReader& r, AppOptions& o) { return r.Flag(o.version); }},
    {"--verbose", [](OptionReader& r, AppOptions& o) { return r.Flag(o.verbose); }},
    {"-v", [](OptionReader& r, AppOptions& o) { return r.Flag(o.verbose); }},
    {"--headless", [](OptionReader& r, AppOptions& o) { return r.Flag(o.headless); }},
    {"--fullscreen", [](OptionReader& r, AppOptions& o) { return r.Flag(o.fullscreen); }},
    {"--challenge", [](OptionReader& r, AppOptions& o) { return r.Flag(o.challenge); }},
    {"--data-dir",
     [](OptionReader& r, AppOptions& o) {
       if (!r.Value(o.data_dir)) return false;
       // Catches "--data-dir=", where Value succeeds with an empty string.
       return o.data_dir.empty() ? r.Fail("--data-dir needs a folder") : true;
     }},
    {"--server-url",
     [](OptionReader& r, AppOptions& o) {
       std::string v;
       if (!r.Value(v)) return false;
       // An empty address is accepted here, unlike an empty --server-ca; the help text gives an
       // empty Server_Url the meaning of the embedded server.
       o.server_url = v;
       return true;
     }},
    {"--server-ca",
     [](OptionReader& r, AppOptions& o) {
       std::string v;
       if (!r.Value(v)) return false;
       if (v.empty()) return r.Fail("--server-ca needs a file");
       o.server_ca = v;
       return true;
     }},
    {"--scene",
     [](OptionReader& r, AppOptions& o) {
       if (!r.Value(o.scene)) return false;
       return o.scene.empty() ? r.Fail("--scene needs a name") : true;
     }},
    {"--screenshot", [](OptionReader& r, AppOptions& o) { return r.Value(o.screenshot); }},
    {"--log", [](OptionReader& r, AppOptions& o) { return r.Value(o.log_file); }},
    {"--settings", [](OptionReader& r, AppOptions& o) { return r.Value(o.settings_file); }},
    {"--seconds",
     [](OptionReader& r, AppOptions& o) {
       return ReadNumber<double>(r, o.seconds, [](double v) { return v >= 0; }, "not a number of seconds");
     }},
    {"--frames",
     [](OptionReader& r, AppOptions& o) {
       return ReadNumber<long>(r, o.frames, [](long v) { return v >= 1; }, "not a positive count");
     }},
    {"--fixed-dt",
     [](OptionReader& r, AppOptions& o) {
       return ReadNumber<double>(r, o.fixed_dt, [](double v) { return v > 0 && v <= 1; }, "seconds in (0, 1]");
     }},
    {"--play-level",
     [](OptionReader& r, AppOptions& o) {
       if (!ReadNumber<long>(r, o.play_level, [](long v) { return v >= 0 && v <= 1000000; }, "not a level number"))
         return false;
       // Overwrites a --scene given earlier, while a --scene given later replaces "Play" again and
       // leaves play_level set.
       o.scene = "Play";
       return true;
     }},
    {"--autoplay-pace",
     [](OptionReader& r, AppOptions& o) {
       return ReadNumber<double>(r, o.autoplay_pace, [](double v) { return v >= 0 && v <= 60; }, "seconds in [0, 60]");
     }},
    {"--screenshot-every", ReadScreenshotEvery},
    {"--window", ReadWindow},
    {"--autoplay", ReadAutoplay},
    {"--setting", ReadSetting},
};

}  // namespace

// Options read before a failing one stay stored in o, so its contents are a complete result only
// when this returns true. A repeated single-value option keeps its last value. --help does not
// stop the loop: a bad option after it still fails the parse.
bool ParseAppOptions(int argc, const char* const* argv, AppOptions& o, std::string& error) {
  // Skips the program's name; with argc 0 both ends are argv, which gives an empty list instead of
  // a range that starts past its end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    // A lone "--" is the separator a launcher puts before the program's own options
    // ("./dev run -- --autoplay 3"). The game takes no operands, so what follows it is
    // read as options still.
    if (args[i] == "--") continue;
    // Made afresh for each option, with i by reference: this is how the values a rule consumes are
    // kept from being read as options.
    OptionReader reader(args, i, error);
    const OptionRule* rule = nullptr;
    for (const OptionRule& candidate : kOptionRules) {
      if (candidate.name == reader.Name()) rule = &candidate;
    }
    if (!rule) {
      // The index has not moved yet, so the message quotes the argument as typed, with any
      // "=value".
      error = "unknown option: " + args[i] + " (see --help)";
      return false;
    }
    if (!rule->read(reader, o)) return false;
  }
  return true;
}

namespace {

// The options, then the settings and environment they meet (kept apart: each is long).
constexpr const char* kOptionsHelp = R"(Usage: quellor [options]

Quellor, a tile-linking puzzle game.

Options:
  --help                      this text
  --version                   the version (and the commit it was built from)
  --verbose, -v               the debug log on standard error too (by default only
                              warnings and the game's own notices are printed)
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
  --log FILE                  append the whole debug log to FILE (one line per entry)
  --window WxH                window size in screen points (default: as the last run
                              left it, else 450x800)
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

)";

// Text only: the parser reads none of these variables. It keeps --server-url and --server-ca in
// fields of their own, apart from the --setting list, and applies no precedence between them.
constexpr const char* kEnvironmentHelp = R"(Deployment settings, in the [Deployment] section of the settings file; each can be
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

Other environment:
  QUELLOR_ASSETS_DIR          the assets folder (default: assets/ beside the program,
                              else ../share/quellor/assets from it)
  QUELLOR_SOURCE_DIR          a source tree whose assets/ are used (when
                              QUELLOR_ASSETS_DIR is not set)
  QUELLOR_GENERATED_DIR       the generated pictures and sounds (a generated/resources
                              folder; default: found beside the assets as above)
  XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, HOME
                              preferences in ~/.config/quellor, saves and the embedded
                              server's database in ~/.local/share/quellor, the cache in
                              ~/.cache/quellor (--data-dir puts all three in one place)
  LANGUAGE, LC_ALL, LC_MESSAGES, LANG
                              the menus' language on the first run, from the first
                              one set: en... English, zh_CN and zh_SG Simplified
                              Chinese, any other Traditional Chinese
  DBUS_SESSION_BUS_ADDRESS    the desktop keyring that keeps the protected storage
  SDL_VIDEODRIVER             SDL's video driver (x11, wayland, offscreen ...)
  SDL_AUDIODRIVER             SDL's sound driver; by default the game tries pipewire,
                              pulseaudio and alsa in turn, then plays silently
  DISPLAY, WAYLAND_DISPLAY, XDG_RUNTIME_DIR
                              the display and the sound server's sockets
  http_proxy, https_proxy, no_proxy
                              libcurl's proxies on the way to a remote server

Keys: Escape is back, F11 toggles full screen; in a level the arrows move the board
cursor, Enter taps, H hint, S shuffle, B bomber (a gamepad's D-pad, A, X, Y, shoulder
and B buttons do the same).
)";

}  // namespace

// The first half is made a std::string because two character pointers can't be joined with +. It
// ends in a blank line, which separates the halves.
std::string HelpText() { return std::string(kOptionsHelp) + kEnvironmentHelp; }

}  // namespace quellor::app
