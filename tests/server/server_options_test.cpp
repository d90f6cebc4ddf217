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
  // One that does not parse: libpq's own message would quote the password.
  ServerOptions o;
  std::string error;
  ASSERT_TRUE(ParseServerOptions({"--db", "postgres://ann:s3cret-pw%zz@127.0.0.1:1/games"}, &o, &error)) << error;
  EXPECT_FALSE(OpenStorage(o.settings, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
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

// Standbys come from the option given again, or from one key of the settings file;
// those of the command line replace the file's, and they need a PostgreSQL primary.
TEST(ServerOptions, StandbysAreAListThatNeedsPostgres) {
  std::random_device rd;
  const auto path = std::filesystem::temp_directory_path() / ("quellor-options-" + std::to_string(rd()) + ".ini");
  std::ofstream(path) << "[server]\ndb = postgres://q@p:5432/g\n"
                         "db-replica = postgres://q@s1:5432/g  postgresql://q@s2:5432/g\nreplica-max-lag-ms = 250\nprimary-read-weight = 0\n";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> standbys;  // empty: refused
  };
  const std::vector<Case> cases = {
      {{"--config", path.string()}, {"postgres://q@s1:5432/g", "postgresql://q@s2:5432/g"}},
      {{"--config", path.string(), "--db-replica", "postgres://q@s3/g", "--db-replica", "postgres://q@s4/g"},
       {"postgres://q@s3/g", "postgres://q@s4/g"}},
      {{"--db", "postgres://q@p/g", "--db-replica", "postgres://q@s3/g"}, {"postgres://q@s3/g"}},
      {{"--db-replica", "postgres://q@s3/g"}, {}},
      {{"--db", "sqlite:/tmp/x.sqlite", "--db-replica", "postgres://q@s3/g"}, {}},
      {{"--db", "postgres://q@p/g", "--db-replica", "sqlite:/tmp/x.sqlite"}, {}},
      {{"--db", "postgres://q@p/g", "--db-replica", " "}, {}},
  };
  for (const auto& c : cases) {
    ServerOptions o;
    std::string error;
    const bool ok = ParseServerOptions(c.args, &o, &error);
    EXPECT_EQ(ok, !c.standbys.empty()) << c.args.back() << ": " << error;
    if (ok) EXPECT_EQ(o.settings.postgres_replicas, c.standbys) << c.args.back();
    else EXPECT_FALSE(error.empty());
  }
  ServerOptions o;
  std::string error;
  ASSERT_TRUE(ParseServerOptions({"--config", path.string()}, &o, &error)) << error;
  EXPECT_EQ(o.settings.replica_max_lag_ms, 250);
  EXPECT_EQ(GameServerSettings{}.replica_max_lag_ms, 1000);
  EXPECT_EQ(o.settings.replica_primary_read_weight, 0);
  EXPECT_EQ(GameServerSettings{}.replica_primary_read_weight, 1);
  std::filesystem::remove(path);
}

// Balancers, like standbys: a list from the option again or one key of the file, the
// command line's replacing the file's; only IP addresses.
TEST(ServerOptions, TrustedProxiesAreAListOfAddresses) {
  std::random_device rd;
  const auto path = std::filesystem::temp_directory_path() / ("quellor-options-" + std::to_string(rd()) + ".ini");
  std::ofstream(path) << "[server]\ntrusted-proxy = 10.0.0.1  2001:db8::1\n";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> proxies;  // empty: refused
  };
  const Case cases[] = {
      {{"--config", path.string()}, {"10.0.0.1", "2001:db8::1"}},
      {{"--config", path.string(), "--trusted-proxy", "10.0.0.9", "--trusted-proxy", "10.0.0.8"},
       {"10.0.0.9", "10.0.0.8"}},
      {{"--trusted-proxy", "balancer.example.org"}, {}},
      {{"--trusted-proxy", "10.0.0.0/24"}, {}},
      {{"--trusted-proxy", " "}, {}},
  };
  for (const auto& c : cases) {
    ServerOptions o;
    std::string error;
    const bool ok = ParseServerOptions(c.args, &o, &error);
    EXPECT_EQ(ok, !c.proxies.empty()) << c.args.back() << ": " << error;
    if (ok) EXPECT_EQ(o.settings.http.trusted_proxies, c.proxies) << c.args.back();
    else EXPECT_FALSE(error.empty());
  }
  std::filesystem::remove(path);
}

TEST(ServerOptions, HelpListsEveryOption) {
  const std::string help = ServerOptionsHelp();
  for (const char* name : {"--listen", "--db", "--data-dir", "--new-database", "--public-url", "--tls-cert",
                           "--tls-key", "--memo", "--threads", "--slow-threads", "--slow-queue", "--write-threads",
                           "--write-queue", "--player-cache-mib", "--session-cache-mib", "--rank-row-cache-ms", "--db-replica", "--replica-max-lag-ms", "--primary-read-weight", "--trusted-proxy", "--hash-passes", "--hash-memory-kib", "--starting-hints",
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
