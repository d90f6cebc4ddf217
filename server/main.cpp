// quellor-server: the game server as a program.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "common/debug_log.h"
#include "server/game_server.h"
#include "server/server_options.h"
#include "server/reply_records.h"

namespace {

int Fail(const std::string& message) {
  std::cerr << "quellor-server: " << message << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using quellor::server::GameServer;
  quellor::server::ServerOptions options;
  std::string problem;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--") args.erase(args.begin());  // a launcher's separator
  // reset-key NAME: the operator's way to a new key when no relay mails the link.
  std::string reset_name;
  if (!args.empty() && args[0] == "reset-key") {
    if (args.size() < 2) return Fail("reset-key needs the login name");
    reset_name = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (!quellor::server::ParseServerOptions(args, &options, &problem)) return Fail(problem);
  if (options.help) {
    std::cout << quellor::server::ServerOptionsHelp();
    return 0;
  }
  const auto& settings = options.settings;
  if (!reset_name.empty()) {
    if (!std::filesystem::exists(settings.db_path)) return Fail("reset-key: no database at " + settings.db_path);
    std::string error;
    const auto link = quellor::server::MakeKeyResetLink(settings, reset_name, &error);
    if (!link) return Fail("reset-key: " + error);
    std::cout << *link << std::endl;
    return 0;
  }
  if (!options.db_given) {
    std::error_code ec;
    std::filesystem::create_directories(options.data_dir, ec);
    if (ec) return Fail("cannot create " + options.data_dir + ": " + ec.message());
  }

  quellor::SetDebugLogSink([](std::string_view line) {
    const auto now = quellor::server::SystemClock()();
    std::fprintf(stderr, "%s %.*s\n", quellor::server::FormatTime(now).c_str(), static_cast<int>(line.size()),
                 line.data());
  });

  // The worker threads inherit this mask, so the signals reach only sigwait below.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  GameServer server(settings);
  std::string error;
  if (!server.Start(&error)) return Fail(error);
  std::cout << "listening on " << server.Url() << "/" << std::endl;
  std::cout << "operators' endpoints on port " << server.AdminPort() << " of " << server.AdminHost() << std::endl;

  int received = 0;
  sigwait(&signals, &received);
  quellor::DebugLog(std::string("stopping on ") + (received == SIGINT ? "SIGINT" : "SIGTERM"));
  // Stop is bounded by the front's grace and the work's own bounds; should the disk
  // hold a write longer than that, the process exits anyway (SQLite's journal keeps
  // the database whole).
  std::thread([limit = settings.http.stop_grace + std::chrono::seconds(5)] {
    std::this_thread::sleep_for(limit);
    quellor::DebugLog("stop took too long; exiting");
    std::_Exit(0);
  }).detach();
  server.Stop();
  quellor::DebugLog("stopped");
  return 0;
}
