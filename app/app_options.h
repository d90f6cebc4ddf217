#pragma once
// The command line of the game program.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quellor::app {

struct AppOptions {
  bool help = false;
  bool version = false;
  bool verbose = false;     // the debug records on standard error too
  bool headless = false;    // offscreen video, dummy audio
  std::string data_dir;     // preferences, protected storage, cache, server database
  std::optional<std::string> server_url;
  std::optional<std::string> server_ca;  // --server-ca FILE
  std::optional<double> seconds;  // quit after this much game time
  std::optional<long> frames;     // quit after this many frames
  std::optional<float> fixed_dt;  // every frame this long (deterministic)
  std::string screenshot;         // written when the program quits
  double screenshot_every = 0;    // seconds of game time between pictures into
  std::string screenshot_dir;     //   this folder
  std::string log_file;
  int window_width = 450, window_height = 800;
  bool window_given = false;  // --window was on the command line
  bool fullscreen = false;
  std::string scene = "Title";
  std::optional<int> play_level;  // --play-level N: straight into level N (scene "Play")
  bool autoplay = false;          // a bot plays the open level through the input path
  int autoplay_levels = 1;        // --autoplay N: levels played through the menus
  bool challenge = false;         // --play-level against the first challenger offered
  float autoplay_pace = 0.6f;     // seconds a pair takes
  std::string settings_file;  // empty: the shipped settings.ini
  std::vector<std::pair<std::string, std::string>> settings;  // --setting KEY=VALUE
};

// Parses argv (argv[0] is the program); false with error on an unknown option or a bad
// value. "--name value" and "--name=value" both work.
bool ParseAppOptions(int argc, const char* const* argv, AppOptions& options, std::string& error);

// The --help text.
std::string HelpText();

}  // namespace quellor::app
