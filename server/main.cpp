// quellor-server: the game server as a program.

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/debug_log.h"
#include "common/program_version.h"
#include "server/database_tools.h"
#include "server/game_server.h"
#include "server/reply_records.h"
#include "server/self_signed_cert.h"
#include "server/server_options.h"

namespace {

int Fail(const std::string& message) {
  std::cerr << "quellor-server: " << message << "\n";
  return 2;
}

// Standard error is the journal's stream (systemd names it in JOURNAL_STREAM): each line
// then carries its priority and the journal adds the time.
bool StderrIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  struct stat st {};
  if (!stream || fstat(2, &st) != 0) return false;
  return std::string(stream) ==
         std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" + std::to_string(st.st_ino);
}

void LogToStandardError() {
  const bool journal = StderrIsJournal();
  quellor::SetDebugLogSink([journal](std::string_view line) {
    const quellor::LogLevel level = quellor::DeliveredLogLevel();
    const int length = static_cast<int>(line.size());
    if (journal) {
      static constexpr int kPriority[] = {3, 4, 6, 7};  // err, warning, info, debug
      std::fprintf(stderr, "<%d>%.*s\n", kPriority[static_cast<int>(level)], length, line.data());
      return;
    }
    const auto now = quellor::server::SystemClock()();
    const std::string tag = level == quellor::LogLevel::kDebug ? "" : std::string(quellor::LogLevelName(level)) + ": ";
    std::fprintf(stderr, "%s %s%.*s\n", quellor::server::FormatTime(now).c_str(), tag.c_str(), length, line.data());
  });
}

int Print(const quellor::server::ToolResult& result) {
  for (const auto& line : result.lines) (result.ok ? std::cout : std::cerr) << line << "\n";
  return result.ok ? 0 : 1;
}

// Runs the server until SIGINT or SIGTERM; SIGHUP reads the settings again and restarts
// the server on them (on the old ones when the new ones do not start).
int Serve(const std::vector<std::string>& args, quellor::server::ServerOptions options) {
  using quellor::server::GameServer;
  // The worker threads inherit this mask, so the signals reach only sigwait below.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  // The first start says where it listens on standard output (a launcher may read that
  // one line and close the pipe); a restart says it in the log.
  bool first = true;
  auto start = [&first](const quellor::server::ServerOptions& o, std::string* error) {
    auto server = std::make_unique<GameServer>(o.settings);
    if (!server->Start(error)) return std::unique_ptr<GameServer>();
    const std::string lines = "listening on " + server->Url() + "/\noperators' endpoints on port " +
                              std::to_string(server->AdminPort()) + " of " + server->AdminHost();
    if (first) std::cout << lines << std::endl;
    else quellor::Log(quellor::LogLevel::kInfo, lines);
    first = false;
    return server;
  };
  std::string error;
  auto server = start(options, &error);
  if (!server) return Fail(error);

  int received = 0;
  while (sigwait(&signals, &received) == 0 && received == SIGHUP) {
    quellor::server::ServerOptions reread;
    std::string problem;
    if (!quellor::server::ParseServerOptions(args, &reread, &problem)) {
      quellor::Log(quellor::LogLevel::kError, "SIGHUP: the settings were not reloaded: " + problem);
      continue;
    }
    quellor::Log(quellor::LogLevel::kInfo, "SIGHUP: restarting on the settings read again");
    server->Stop();
    server.reset();
    server = start(reread, &problem);
    if (server) {
      options = reread;
      continue;
    }
    quellor::Log(quellor::LogLevel::kError, "the new settings did not start (" + problem + "); back on the old ones");
    server = start(options, &problem);
    if (!server) return Fail(problem);
  }
  quellor::Log(quellor::LogLevel::kInfo, std::string("stopping on ") + (received == SIGINT ? "SIGINT" : "SIGTERM"));
  // Stop is bounded by the front's grace and the work's own bounds; should the disk
  // hold a write longer than that, the process exits anyway (SQLite's journal keeps
  // the database whole).
  std::thread([limit = options.settings.http.stop_grace + std::chrono::seconds(5)] {
    std::this_thread::sleep_for(limit);
    quellor::Log(quellor::LogLevel::kWarning, "stop took too long; exiting");
    std::_Exit(0);
  }).detach();
  server->Stop();
  quellor::Log(quellor::LogLevel::kInfo, "stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  quellor::server::ServerOptions options;
  std::string problem;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--") args.erase(args.begin());  // a launcher's separator
  for (const auto& arg : args)
    if (arg == "--version") {
      std::cout << "quellor-server " << quellor::ProgramVersion() << "\n";
      return 0;
    }
  // make-cert HOST [FOLDER]: a self-signed pair for a server on a LAN.
  if (!args.empty() && args[0] == "make-cert") {
    if (args.size() < 2 || args.size() > 3) return Fail("make-cert needs the host name or address (and a folder)");
    quellor::server::SelfSignedFiles files;
    std::string error;
    if (!quellor::server::MakeSelfSignedCert(args[1], args.size() == 3 ? args[2] : ".", 825, &files, &error))
      return Fail("make-cert: " + error);
    std::cout << "certificate " << files.cert.string() << " (give it to the players: --server-ca)\n"
              << "key " << files.key.string() << " (keep it here)\n"
              << "start: quellor-server --listen " << (args[1].find(':') != std::string::npos ? "[" + args[1] + "]" : args[1])
              << ":16901 --tls-cert " << files.cert.string() << " --tls-key " << files.key.string() << std::endl;
    return 0;
  }
  // A subcommand and its operand, before the options.
  std::string command, operand;
  if (!args.empty() && (args[0] == "reset-key" || args[0] == "backup")) {
    // reset-key NAME: the operator's way to a new key when no relay mails the link.
    // backup DEST: a consistent copy of the live database.
    if (args.size() < 2 || args[1].rfind("--", 0) == 0)
      return Fail(args[0] + (args[0] == "backup" ? " needs the file to write" : " needs the login name"));
    command = args[0];
    operand = args[1];
    args.erase(args.begin(), args.begin() + 2);
  } else if (!args.empty() && args[0] == "check") {
    command = args[0];
    args.erase(args.begin());
  }
  if (!quellor::server::ParseServerOptions(args, &options, &problem)) return Fail(problem);
  if (options.help) {
    std::cout << quellor::server::ServerOptionsHelp();
    return 0;
  }
  const auto& settings = options.settings;
  if (command == "reset-key") {
    if (!std::filesystem::exists(settings.db_path)) return Fail("reset-key: no database at " + settings.db_path);
    std::string error;
    const auto link = quellor::server::MakeKeyResetLink(settings, operand, &error);
    if (!link) return Fail("reset-key: " + error);
    std::cout << *link << std::endl;
    return 0;
  }
  if (command == "backup") {
    if (!settings.postgres_url.empty()) {
      std::cout << "PostgreSQL is backed up by its own tool, while the servers run:\n  "
                << quellor::server::PgDumpCommand(settings.postgres_url, operand) << "\n";
      return 0;
    }
    return Print(quellor::server::BackupSqlite(settings.db_path, operand));
  }
  if (command == "check") {
    if (!settings.postgres_url.empty()) return Print(quellor::server::CheckPostgres(settings.postgres_url));
    return Print(quellor::server::CheckSqlite(settings.db_path));
  }
  if (!options.db_given) {
    std::error_code ec;
    std::filesystem::create_directories(options.data_dir, ec);
    if (ec) return Fail("cannot create " + options.data_dir + ": " + ec.message());
  }
  LogToStandardError();
  return Serve(args, options);
}
