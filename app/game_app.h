#pragma once
// The game program: settings, folders, the embedded server, the SDL window, sound and
// input around the engine, the frame loop, screenshots and the exit conditions.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app_options.h"
#include "app/deployment_settings.h"
#include "app/game_data_folders.h"

namespace quellor::app {

struct RunReport {
  long frames = 0;
  long frames_drawn = 0;       // frames that drew (the others had nothing new to show)
  double game_seconds = 0;
  double first_frame_ms = -1;  // from process start to the first drawn frame
  int screenshots = 0;
  std::string server_url;      // the one the game talks to
};

// Runs the program with parsed options; returns the exit status.
// started: when the process began (for the start-up figure).
int RunGame(const AppOptions& options, std::chrono::steady_clock::time_point started,
            RunReport* report = nullptr);

// The game's data folders for this program (FindGameData from its own folder).
GameDataFolders ProgramData();

}  // namespace quellor::app
