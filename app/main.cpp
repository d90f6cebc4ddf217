// quellor: the game.

#include <chrono>
#include <iostream>

#include "app/app_options.h"
#include "app/game_app.h"
#include "app/process_start.h"
#include "common/program_version.h"

// Exit status 2 means the command line was refused; help and version end with 0 before the game
// starts, and otherwise RunGame's result is the status.
int main(int argc, char** argv) {
  const auto started = quellor::app::ProcessStartTime();  // before main: the shared libraries
  quellor::app::AppOptions options;
  std::string error;
  if (!quellor::app::ParseAppOptions(argc, argv, options, error)) {
    std::cerr << "quellor: " << error << "\n";
    return 2;
  }
  // Tested before version, so with both set only the help is printed.
  if (options.help) {
    std::cout << quellor::app::HelpText();
    return 0;
  }
  if (options.version) {
    std::cout << "quellor " << quellor::ProgramVersion() << "\n";
    return 0;
  }
  return quellor::app::RunGame(options, started);
}
