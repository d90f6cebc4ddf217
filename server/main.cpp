// quellor-server: the game server as a program.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "common/debug_log.h"
#include "server/game_server.h"
#include "server/reply_records.h"

namespace {

const char* const kHelp =
    "usage: quellor-server [options]\n"
    "       quellor-server reset-key NAME [--db URL | --data-dir DIR] [--public-url URL | --listen HOST:PORT]\n"
    "\n"
    "  --listen HOST:PORT    address to listen on (default 127.0.0.1:16901)\n"
    "  --db URL              database, sqlite:PATH (default sqlite:DATA-DIR/quellor-server.sqlite)\n"
    "  --data-dir DIR        folder of the default database (default ./quellor-data)\n"
    "  --new-database        use an empty database file as a new database (else refused)\n"
    "  --public-url URL      base of every address handed out (default http[s]://LISTEN)\n"
    "  --tls-cert FILE       certificate chain for HTTPS (with --tls-key)\n"
    "  --tls-key FILE        private key for HTTPS\n"
    "  --threads N           worker threads (default 4)\n"
    "  --memo TEXT           the notice shown on the title screen\n"
    "  --cache-size N        players and sessions kept in memory, each (default 100000)\n"
    "  --new-accounts-per-hour N   guest accounts one address may create per hour (default 30, 0: no limit)\n"
    "  --connections-per-address N connections one address may hold at once (default 256)\n"
    "  --smtp-url URL        relay for forgotten-key mails, smtp://HOST:PORT (STARTTLS required\n"
    "                        unless on loopback) or smtps://HOST:PORT; none: requests are only logged\n"
    "  --smtp-from ADDRESS   the mails' sender (with --smtp-url)\n"
    "  --smtp-user NAME      log-in at the relay; its password is read from --smtp-password-file\n"
    "  --smtp-password-file FILE  the first line of FILE\n"
    "  --help                this text\n"
    "\n"
    "Prints \"listening on URL\" once it accepts connections; SIGINT or SIGTERM stop it\n"
    "gracefully.\n"
    "\n"
    "reset-key prints a one-time link (an hour, single use) where the player bound to NAME sets\n"
    "a new key; it works on the database of a running server.\n";

int Fail(const std::string& message) {
  std::cerr << "quellor-server: " << message << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using quellor::server::GameServer;
  using quellor::server::GameServerSettings;
  GameServerSettings settings;
  settings.http.threads = 4;
  std::string data_dir = "quellor-data";
  std::string db_url;
  std::string tls_cert, tls_key;
  std::string smtp_password_file;
  // reset-key NAME: the operator's way to a new key when no relay mails the link.
  std::string reset_name;
  int first = 1;
  if (argc >= 2 && std::string(argv[1]) == "reset-key") {
    if (argc < 3) return Fail("reset-key needs the login name");
    reset_name = argv[2];
    first = 3;
  }
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (arg == "--new-database") {
      settings.sqlite.new_database = true;
      continue;
    }
    if (i + 1 >= argc) return Fail("unknown option or missing value: " + arg + " (see --help)");
    const std::string value = argv[++i];
    if (arg == "--listen") {
      const size_t colon = value.rfind(':');
      if (colon == std::string::npos) return Fail("--listen needs HOST:PORT");
      std::string host = value.substr(0, colon);
      if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
      int port = -1;
      try {
        size_t used = 0;
        port = std::stoi(value.substr(colon + 1), &used);
        if (used != value.size() - colon - 1) port = -1;
      } catch (...) {
      }
      if (port < 0 || port > 65535) return Fail("--listen: bad port in " + value);
      settings.listen_host = host;
      settings.listen_port = static_cast<uint16_t>(port);
    } else if (arg == "--db") {
      if (value.rfind("sqlite:", 0) != 0 || value.size() <= 7) return Fail("--db: only sqlite:PATH is supported");
      db_url = value;
    } else if (arg == "--data-dir") {
      data_dir = value;
    } else if (arg == "--public-url") {
      settings.public_url = value;
    } else if (arg == "--tls-cert") {
      tls_cert = value;
    } else if (arg == "--tls-key") {
      tls_key = value;
    } else if (arg == "--threads") {
      try {
        settings.http.threads = std::stoi(value);
      } catch (...) {
        settings.http.threads = 0;
      }
      if (settings.http.threads < 1 || settings.http.threads > 256) return Fail("--threads: 1 to 256");
    } else if (arg == "--new-accounts-per-hour") {
      try {
        settings.service.new_accounts_per_address_per_hour = std::stoi(value);
      } catch (...) {
        return Fail("--new-accounts-per-hour: a number (0: no limit)");
      }
    } else if (arg == "--connections-per-address") {
      try {
        settings.http.max_connections_per_address = std::stoi(value);
      } catch (...) {
        settings.http.max_connections_per_address = 0;
      }
      if (settings.http.max_connections_per_address < 1) return Fail("--connections-per-address: 1 or more");
    } else if (arg == "--cache-size") {
      long long size = 0;
      try {
        size = std::stoll(value);
      } catch (...) {
      }
      if (size < 1000) return Fail("--cache-size: 1000 or more");
      settings.sqlite.player_cache_size = static_cast<size_t>(size);
      settings.service.session_cache_size = static_cast<size_t>(size);
    } else if (arg == "--smtp-url") {
      if (value.rfind("smtp://", 0) != 0 && value.rfind("smtps://", 0) != 0)
        return Fail("--smtp-url: smtp://HOST:PORT or smtps://HOST:PORT");
      settings.mail.url = value;
    } else if (arg == "--smtp-from") {
      settings.mail.from = value;
    } else if (arg == "--smtp-user") {
      settings.mail.user = value;
    } else if (arg == "--smtp-password-file") {
      smtp_password_file = value;
    } else if (arg == "--memo") {
      settings.service.title_memo = value;
    } else {
      return Fail("unknown option " + arg + " (see --help)");
    }
  }
  if (tls_cert.empty() != tls_key.empty()) return Fail("--tls-cert and --tls-key go together");
  if (!settings.mail.url.empty() && !quellor::server::IsEmail(settings.mail.from))
    return Fail("--smtp-url needs --smtp-from with the sender's address");
  if (!smtp_password_file.empty()) {
    std::ifstream in(smtp_password_file);
    if (!in || !std::getline(in, settings.mail.password)) return Fail("cannot read " + smtp_password_file);
  }
  settings.http.tls_cert_file = tls_cert;
  settings.http.tls_key_file = tls_key;

  if (db_url.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    if (ec) return Fail("cannot create " + data_dir + ": " + ec.message());
    settings.db_path = (std::filesystem::path(data_dir) / "quellor-server.sqlite").string();
  } else {
    settings.db_path = db_url.substr(7);
  }

  if (!reset_name.empty()) {
    if (!std::filesystem::exists(settings.db_path)) return Fail("reset-key: no database at " + settings.db_path);
    std::string error;
    const auto link = quellor::server::MakeKeyResetLink(settings, reset_name, &error);
    if (!link) return Fail("reset-key: " + error);
    std::cout << *link << std::endl;
    return 0;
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
