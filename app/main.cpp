// quellor: the game.

#include <chrono>
#include <iostream>

#include "app/app_options.h"
#include "app/game_app.h"

int main(int argc, char** argv) {
  auto started = std::chrono::steady_clock::now();
  quellor::app::AppOptions options;
  std::string error;
  if (!quellor::app::ParseAppOptions(argc, argv, options, error)) {
    std::cerr << "quellor: " << error << "\n";
    return 2;
  }
  if (options.help) {
    std::cout << quellor::app::HelpText();
    return 0;
  }
  return quellor::app::RunGame(options, started);
}
