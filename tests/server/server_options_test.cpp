// quellor-server's options: the command line, the settings file under it, the refusals
// and the help that lists them all.

#include "common/debug_log.h"
#include "server/pg_storage.h"
#include "server/server_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace quellor::server {
namespace {

TEST(ServerOptions, SetWhatTheyName) {
  ServerOptions o;
  std::string error;
  ASSERT_TRUE(ParseServerOptions({"--", "--listen", "[::1]:0", "--db", "sqlite:/tmp/q.sqlite", "--threads", "8",
                                  "--slow-threads", "3", "--write-threads", "5", "--player-cache-mib", "300", "--session-cache-mib", "20", "--rank-row-cache-ms", "250",
                                  "--hash-passes", "3", "--hash-memory-kib", "65536", "--starting-hints", "7",
                                  "--free-hints-grant", "2", "--free-hints-per-day", "4", "--new-database",
                                  "--max-links-per-second", "5", "--play-time-slack", "10", "--web-dir", "/srv/quellor/web"},
                                 &o, &error))
      << error;
  EXPECT_EQ(o.settings.listen_host, "::1");
  EXPECT_EQ(o.settings.listen_port, 0);
  EXPECT_EQ(o.settings.db_path, "/tmp/q.sqlite");
  EXPECT_EQ(o.settings.http.threads, 8);
  EXPECT_EQ(o.settings.slow_threads, 3);
  EXPECT_EQ(o.settings.write_threads, 5);
  EXPECT_EQ(o.settings.sqlite.player_cache_bytes, size_t{300} << 20);
  EXPECT_EQ(o.settings.service.session_cache_bytes, size_t{20} << 20);
  EXPECT_EQ(o.settings.rank_row_cache_ms, 250);
  EXPECT_EQ(o.settings.service.hashing.ops_limit, 3u);
  EXPECT_EQ(o.settings.service.hashing.mem_limit, 64u * 1024 * 1024);
  EXPECT_EQ(o.settings.service.starting_hints, 7);
  EXPECT_EQ(o.settings.service.free_hints_grant, 2);
  EXPECT_EQ(o.settings.service.free_hints_per_day, 4);
  EXPECT_TRUE(o.settings.sqlite.new_database);
  EXPECT_EQ(o.settings.service.max_links_per_second, 5);
  EXPECT_EQ(o.settings.service.play_time_slack_seconds, 10);
  EXPECT_EQ(o.settings.web_dir, "/srv/quellor/web");

  ServerOptions defaults;
  ASSERT_TRUE(ParseServerOptions({"--data-dir", "here"}, &defaults, &error)) << error;
  EXPECT_EQ(defaults.settings.db_path, (std::filesystem::path("here") / "quellor-server.sqlite").string());
  EXPECT_EQ(defaults.settings.http.threads, 4);
  EXPECT_EQ(defaults.settings.write_threads, GameServerSettings{}.write_threads);
  EXPECT_EQ(defaults.settings.web_dir, "");  // no page unless one is named
}

// A PostgreSQL address is taken as it stands; what is shown of it, even when it
// cannot connect, is its host and database, never its password.
TEST(ServerOptions, APostgresAddressNeverShowsItsPassword) {
  for (const std::string url : {"postgres://ann:s3cret-pw@127.0.0.1:1/games", "postgresql://ann:s3cret-pw@127.0.0.1:1/games"}) {
    ServerOptions o;
    std::string error;
    ASSERT_TRUE(ParseServerOptions({"--db", url}, &o, &error)) << error;
    EXPECT_EQ(o.settings.postgres_url, url);
    EXPECT_TRUE(o.db_given);
    EXPECT_EQ(PgStorage::Describe(url), "127.0.0.1:1/games");
    std::vector<std::string> logged;
    auto previous = quellor::SetDebugLogSink([&](std::string_view line) { logged.emplace_back(line); });
    EXPECT_FALSE(OpenStorage(o.settings, &error));  // nothing listens on port 1
    quellor::SetDebugLogSink(previous);
    EXPECT_NE(error.find("127.0.0.1:1/games"), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
    for (const auto& line : logged) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  }
}

TEST(ServerOptions, RefuseWhatTheyCannotUse) {
  const std::vector<std::vector<std::string>> cases = {
      {"--threads", "0"},        {"--threads", "many"},      {"--threads"},
      {"--listen", "nowhere"},   {"--listen", "h:70000"},    {"--db", "mysql://x"},
      {"--player-cache-mib", "0"}, {"--rank-row-cache-ms", "1001"},{"--tls-cert", "a.pem"},    {"--no-such-option"},
      {"threads", "4"},          {"--hash-memory-kib", "-1"},
  };
  for (const auto& args : cases) {
    ServerOptions o;
    std::string error;
    EXPECT_FALSE(ParseServerOptions(args, &o, &error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

TEST(ServerOptions, TheSettingsFileComesUnderTheCommandLine) {
  std::random_device rd;
  const auto path = std::filesystem::temp_directory_path() / ("quellor-options-" + std::to_string(rd()) + ".ini");
  std::ofstream(path) << "[server]\r\nthreads = 6\r\nstarting-hints=12\r\nnew-database=1\r\nmemo=Hello there\r\n";
  ServerOptions o;
  std::string error;
  ASSERT_TRUE(ParseServerOptions({"--threads", "2", "--config", path.string()}, &o, &error)) << error;
  EXPECT_EQ(o.settings.http.threads, 2);  // the command line wins, wherever --config stands
  EXPECT_EQ(o.settings.service.starting_hints, 12);
  EXPECT_TRUE(o.settings.sqlite.new_database);
  EXPECT_EQ(o.settings.service.title_memo, "Hello there");

  std::ofstream(path) << "[server]\r\nthread=6\r\n";
  EXPECT_FALSE(ParseServerOptions({"--config", path.string()}, &o, &error));
  EXPECT_NE(error.find("thread"), std::string::npos) << error;
  std::filesystem::remove(path);
  EXPECT_FALSE(ParseServerOptions({"--config", path.string()}, &o, &error));
}

TEST(ServerOptions, HelpListsEveryOption) {
  const std::string help = ServerOptionsHelp();
  for (const char* name : {"--listen", "--db", "--data-dir", "--new-database", "--public-url", "--tls-cert",
                           "--tls-key", "--memo", "--threads", "--slow-threads", "--slow-queue", "--write-threads",
                           "--write-queue", "--player-cache-mib", "--session-cache-mib", "--rank-row-cache-ms", "--hash-passes", "--hash-memory-kib", "--starting-hints",
                           "--free-hints-grant", "--free-hints-per-day", "--new-accounts-per-hour",
                           "--connections-per-address", "--forget-requests-per-hour", "--config", "--help"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
  ServerOptions o;
  std::string error;
  ASSERT_TRUE(ParseServerOptions({"--memo", "x", "--help"}, &o, &error));
  EXPECT_TRUE(o.help);
}

}  // namespace
}  // namespace quellor::server
