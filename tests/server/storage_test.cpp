// The storage on both databases (SQLite, PostgreSQL): schema versions, transactions,
// rankings; for SQLite also that nothing acknowledged is lost when the server process
// is killed; for PostgreSQL that several processes on one database answer as one.

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "server/database_tools.h"
#include "server/pg_migrations.h"
#include "server/pg_storage.h"
#include "server/player_cache.h"
#include "server/ranking_index.h"
#include "server/sqlite_storage.h"
#include "pg_test_server.h"
#include "tcp_proxy.h"
#include "tests/server_process.h"
#include "server_client.h"

extern char** environ;

namespace quellor::server::testing {
namespace {

// SQLite with the rankings' order in memory, SQLite counting positions in the
// database (as while that order loads beside serving), PostgreSQL.
enum class Backend { kSqlite, kSqliteCounted, kPostgres };

std::string NameOf(const ::testing::TestParamInfo<Backend>& info) {
  switch (info.param) {
    case Backend::kSqlite: return "Sqlite";
    case Backend::kSqliteCounted: return "SqliteCounted";
    default: return "Postgres";
  }
}

// Each test on a database of its own: a SQLite file in a temporary folder, or a new
// database of the test process's PostgreSQL (skipped where there is none).
class StorageTest : public ::testing::TestWithParam<Backend> {
 protected:
  virtual Backend Kind() const { return GetParam(); }
  void SetUp() override {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("quellor-storage-test-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "s.sqlite").string();
    if (Kind() == Backend::kPostgres) {
      std::string why;
      PgTestServer* server = PgTestServer::Shared(&why);
      if (!server) GTEST_SKIP() << "PostgreSQL cases skipped: " << why;
      url_ = server->NewDatabase();
      ASSERT_FALSE(url_.empty());
    }
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::unique_ptr<Storage> Open(std::string* error = nullptr) {
    if (Kind() == Backend::kPostgres) {
      PgSettings settings;
      settings.url = url_;
      settings.pool_size = 4;
      settings.rank_row_cache_ms = 0;  // the rows as stored; the cache has its own test
      return PgStorage::Open(settings, error);
    }
    SqliteSettings settings;
    settings.path = path_;
    settings.pool_size = 4;
    settings.ranking_load = Kind() == Backend::kSqliteCounted ? SqliteSettings::RankingLoad::kNever
                                                              : SqliteSettings::RankingLoad::kAtOpen;
    return SqliteStorage::Open(settings, error);
  }
  int SchemaVersion(Storage& s) const {
    if (Kind() == Backend::kPostgres) return static_cast<PgStorage&>(s).SchemaVersion();
    return static_cast<SqliteStorage&>(s).SchemaVersion();
  }
  int LatestSchemaVersion() const {
    return Kind() == Backend::kPostgres ? PgStorage::LatestSchemaVersion() : SqliteStorage::LatestSchemaVersion();
  }
  // The test's own statements on the database, beside the storage.
  void Sql(const std::string& sql) {
    if (Kind() == Backend::kPostgres) {
      std::string error;
      ASSERT_TRUE(PgTestServer::Exec(url_, sql, &error)) << error;
      return;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
  }
  int64_t SqlInt(const std::string& sql) {
    if (Kind() == Backend::kPostgres) return std::stoll("0" + PgTestServer::Value(url_, sql));
    sqlite3* db = nullptr;
    sqlite3_open(path_.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    int64_t out = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
      out = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
  }
  std::filesystem::path dir_;
  std::string path_;
  std::string url_;  // PostgreSQL's
};

INSTANTIATE_TEST_SUITE_P(Backends, StorageTest,
                         ::testing::Values(Backend::kSqlite, Backend::kSqliteCounted, Backend::kPostgres), NameOf);

// What only the SQLite file has: its empty file, the embedded server, a killed process.
class SqliteFileTest : public StorageTest {
 protected:
  Backend Kind() const override { return Backend::kSqlite; }
  // Opens the file as --new-database does.
  std::unique_ptr<SqliteStorage> OpenAsNewDatabase(std::string* error) {
    SqliteSettings settings;
    settings.path = path_;
    settings.new_database = true;
    return SqliteStorage::Open(settings, error);
  }
};

TEST_P(StorageTest, MigratesOnceAndRefusesANewerSchema) {
  {
    auto s = Open();
    ASSERT_TRUE(s);
    EXPECT_EQ(SchemaVersion(*s), LatestSchemaVersion());
    EXPECT_TRUE(s->Write([](StorageTx& tx) { tx.CreatePlayer(Player{}); }));
  }
  {
    auto s = Open();  // reopening keeps the data and runs no migration again
    ASSERT_TRUE(s);
    int64_t count = 0;
    EXPECT_TRUE(s->Read([&](StorageTx& tx) { count = tx.PlayerCount(); }));
    EXPECT_EQ(count, 1);
  }
  Sql(Kind() != Backend::kPostgres ? "PRAGMA user_version = 99" : "UPDATE schema_version SET version = 99");
  std::string error;
  EXPECT_FALSE(Open(&error));
  EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

TEST_F(SqliteFileTest, AnEmptyFileIsRefusedUnlessANewDatabaseIsAskedFor) {
  std::ofstream(path_).close();  // a file of zero bytes, as a truncated copy leaves
  std::string error;
  EXPECT_FALSE(Open(&error));
  EXPECT_NE(error.find("empty"), std::string::npos) << error;
  EXPECT_EQ(std::filesystem::file_size(path_), 0u);  // left as it was
  auto s = OpenAsNewDatabase(&error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->SchemaVersion(), SqliteStorage::LatestSchemaVersion());
  s.reset();
  EXPECT_TRUE(Open(&error)) << error;  // a database now, opened as usual
}

TEST_P(StorageTest, AFailedCommandChangesNothing) {
  auto s = Open();
  ASSERT_TRUE(s);
  const bool ok = s->Write([](StorageTx& tx) {
    Player p;
    p.login_name = "a@b.cd";
    tx.CreatePlayer(p);
    tx.CreatePlayer(p);  // the name is unique: this throws
  });
  EXPECT_FALSE(ok);
  int64_t count = -1;
  s->Read([&](StorageTx& tx) { count = tx.PlayerCount(); });
  EXPECT_EQ(count, 0);
}

TEST_P(StorageTest, RankingsFollowCommitsAndRollbacks) {
  int64_t a = 0, b = 0;
  {
    auto s = Open();
    ASSERT_TRUE(s);
    Player p;
    ASSERT_TRUE(s->Write([&](StorageTx& tx) {
      a = tx.CreatePlayer(p);
      b = tx.CreatePlayer(p);
    }));
    auto first = [&] {
      std::optional<Player> top;
      s->Read([&](StorageTx& tx) { top = tx.LevelRankAt(0); });
      return top ? top->id : 0;
    };
    EXPECT_EQ(first(), a);  // a tie goes to the older account
    // A rolled-back change leaves the order as it was.
    EXPECT_FALSE(s->Write([&](StorageTx& tx) {
      auto pb = tx.FindPlayer(b);
      pb->stars_total = 3;
      tx.UpdatePlayer(*pb);
      tx.CreatePlayer(p);
      throw StorageError("abandoned");
    }));
    EXPECT_EQ(first(), a);
    int64_t count = 0;
    s->Read([&](StorageTx& tx) { count = tx.PlayerCount(); });
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(s->Write([&](StorageTx& tx) {
      auto pb = tx.FindPlayer(b);
      pb->stars_total = 3;
      tx.UpdatePlayer(*pb);
    }));
    EXPECT_EQ(first(), b);
  }
  auto s = Open();  // the order is rebuilt from the database
  ASSERT_TRUE(s);
  std::optional<Player> top, second, none;
  int64_t pos_a = -1;
  s->Read([&](StorageTx& tx) {
    top = tx.LevelRankAt(0);
    second = tx.LevelRankAt(1);
    none = tx.LevelRankAt(2);
    pos_a = tx.LevelRankPosition(*tx.FindPlayer(a));
  });
  ASSERT_TRUE(top && second);
  EXPECT_EQ(top->id, b);
  EXPECT_EQ(second->id, a);
  EXPECT_FALSE(none);
  EXPECT_EQ(pos_a, 1);
}

// Other readers see a batch's player rows, rankings and counts only once it is
// committed; a commit that fails (here a deferred foreign key the database's own
// trigger breaks, as a full disk would at the commit) leaves them as they were.
TEST_P(StorageTest, NothingIsSeenBeforeTheCommitNorAfterAFailedOne) {
  int64_t a = 0, b = 0;
  {
    auto s = Open();
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->Write([&](StorageTx& tx) {
      a = tx.CreatePlayer(Player{});
      b = tx.CreatePlayer(Player{});
    }));
  }
  if (Kind() != Backend::kPostgres)
    Sql("CREATE TABLE veto(player_id INTEGER REFERENCES players(id) DEFERRABLE INITIALLY DEFERRED);"
        "CREATE TRIGGER veto_boom AFTER UPDATE ON players WHEN NEW.nickname = 'boom' "
        "BEGIN INSERT INTO veto VALUES(-1); END;");
  else
    Sql("CREATE TABLE veto(player_id BIGINT REFERENCES players(id) DEFERRABLE INITIALLY DEFERRED);"
        "CREATE FUNCTION veto_boom() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.nickname = 'boom' THEN INSERT INTO veto VALUES(-1); END IF; RETURN NEW; END $$;"
        "CREATE TRIGGER veto_boom AFTER UPDATE ON players FOR EACH ROW EXECUTE FUNCTION veto_boom();");
  auto s = Open();
  ASSERT_TRUE(s);
  struct Seen {
    int stars = -1;
    int64_t top = 0, count = 0, b_position = -1;
  };
  auto seen = [&] {
    Seen out;
    EXPECT_TRUE(s->Read([&](StorageTx& tx) {
      const auto pb = tx.FindPlayer(b);
      out.stars = pb->stars_total;
      out.top = tx.LevelRankAt(0)->id;
      out.count = tx.PlayerCount();
      out.b_position = tx.LevelRankPosition(*pb);
    }));
    return out;
  };
  ASSERT_EQ(seen().top, a);  // a tie goes to the older account

  for (const std::string nickname : {"boom", "fine"}) {
    const uint64_t failures_before = s->Failures();
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false, release = false;
    Seen writer_view;
    bool written = false;
    std::thread writer([&] {
      written = s->Write([&](StorageTx& tx) {
        auto pb = tx.FindPlayer(b);
        pb->stars_total = 3;
        pb->nickname = nickname;
        tx.UpdatePlayer(*pb);
        tx.CreatePlayer(Player{});
        // The writer itself sees its changes.
        writer_view.b_position = tx.LevelRankPosition(*pb);
        writer_view.count = tx.PlayerCount();
        std::unique_lock lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
      });
    });
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return inside; });
    }
    const Seen during = seen();
    EXPECT_EQ(during.stars, 0) << nickname;
    EXPECT_EQ(during.top, a) << nickname;
    EXPECT_EQ(during.count, 2) << nickname;
    {
      std::lock_guard lock(mutex);
      release = true;
    }
    changed.notify_all();
    writer.join();
    EXPECT_EQ(writer_view.b_position, 0) << nickname;
    EXPECT_EQ(writer_view.count, 3) << nickname;
    const Seen after = seen();
    EXPECT_EQ(s->Failures() - failures_before, nickname == "boom" ? 1u : 0u) << nickname;
    if (nickname == "boom") {
      EXPECT_FALSE(written);
      EXPECT_EQ(after.stars, 0);
      EXPECT_EQ(after.top, a);
      EXPECT_EQ(after.count, 2);
      EXPECT_EQ(after.b_position, 1);
    } else {
      EXPECT_TRUE(written);
      EXPECT_EQ(after.stars, 3);
      EXPECT_EQ(after.top, b);
      EXPECT_EQ(after.count, 3);
      EXPECT_EQ(after.b_position, 0);
    }
  }
}

// Built at once from sorted keys or player by player, the index is the same.
TEST_P(StorageTest, RequestRepliesKeepBytesPerPlayerUntilDropped) {
  auto s = Open();
  ASSERT_TRUE(s);
  int64_t a = 0, b = 0;
  static constexpr char kBinary[] = "x\0\xff\x78\x9c reply";  // a deflated reply is binary
  const std::string bytes(kBinary, sizeof kBinary - 1);
  ASSERT_TRUE(s->Write([&](StorageTx& tx) {
    a = tx.CreatePlayer(Player{});
    b = tx.CreatePlayer(Player{});
    tx.PutRequestReply(a, "r-1", RequestReply{100, std::nullopt});
    tx.PutRequestReply(a, "r-2", RequestReply{200, bytes});
    tx.PutRequestReply(b, "r-1", RequestReply{300, "b's"});
  }));
  struct Case {
    int64_t player;
    std::string id;
    bool found;
    int64_t started_at;
    std::optional<std::string> reply;
  };
  auto check = [&](const std::vector<Case>& cases) {
    s->Read([&](StorageTx& tx) {
      for (const auto& c : cases) {
        const auto row = tx.FindRequestReply(c.player, c.id);
        ASSERT_EQ(row.has_value(), c.found) << c.player << " " << c.id;
        if (!row) continue;
        EXPECT_EQ(row->started_at, c.started_at) << c.id;
        EXPECT_EQ(row->reply, c.reply) << c.id;
      }
    });
  };
  check({{a, "r-1", true, 100, std::nullopt}, {a, "r-2", true, 200, bytes}, {b, "r-1", true, 300, "b's"},
         {b, "r-2", false, 0, std::nullopt}});
  // A running claim gets its reply; one dropped; the old ones go.
  ASSERT_TRUE(s->Write([&](StorageTx& tx) {
    tx.PutRequestReply(a, "r-1", RequestReply{150, "done"});
    tx.DeleteRequestReply(b, "r-1");
  }));
  check({{a, "r-1", true, 150, "done"}, {b, "r-1", false, 0, std::nullopt}});
  ASSERT_TRUE(s->Write([&](StorageTx& tx) { tx.DeleteRequestRepliesBefore(200); }));
  check({{a, "r-1", false, 0, std::nullopt}, {a, "r-2", true, 200, bytes}});
}

TEST(RankingIndex, ABuildOrdersAsPuttingOneByOne) {
  std::mt19937 random(7);
  std::vector<Player> players(500);
  for (size_t i = 0; i < players.size(); ++i) {
    Player& p = players[i];
    p.id = static_cast<int64_t>(i) + 1;
    p.stars_total = static_cast<int>(random() % 10);  // many ties
    p.level_top = static_cast<int>(random() % 4);
    p.time_total = static_cast<double>(random() % 3);
    p.level_reach_at = static_cast<int64_t>(random() % 5);
    p.wins = static_cast<int>(random() % 3);
    p.win_time = static_cast<double>(random() % 2);
    p.win_reach_at = static_cast<int64_t>(random() % 4);
  }
  RankingIndex one_by_one, built;
  for (const auto& p : players) one_by_one.Put(p);
  built.Build(players);
  ASSERT_EQ(built.Count(), one_by_one.Count());
  for (int64_t i = 0; i < built.Count(); ++i) {
    ASSERT_EQ(built.LevelAt(i), one_by_one.LevelAt(i)) << i;
    ASSERT_EQ(built.WinAt(i), one_by_one.WinAt(i)) << i;
  }
  for (const auto& p : players) ASSERT_EQ(built.LevelPosition(p), one_by_one.LevelPosition(p));
  Player top = players[100];
  top.stars_total = 99;
  built.Put(top);  // a built index takes changes like any other
  EXPECT_EQ(built.LevelAt(0), top.id);
  EXPECT_EQ(built.Count(), 500);
}

// Players' positions against a plain sort of their keys, as they move: thousands in
// few ties, so that blocks split and merge.
TEST(RankingIndex, PositionsFollowMovesAcrossBlocks) {
  std::mt19937 random(11);
  std::vector<Player> players(3000);
  auto move = [&](Player& p) {
    p.stars_total = static_cast<int>(random() % 40);
    p.level_top = static_cast<int>(random() % 5);
    p.time_total = static_cast<double>(random() % 7);
    p.wins = static_cast<int>(random() % 9);
    p.win_time = static_cast<double>(random() % 3);
  };
  RankingIndex index;
  for (size_t i = 0; i < players.size(); ++i) {
    players[i].id = static_cast<int64_t>(i) + 1;
    move(players[i]);
  }
  index.Build(std::vector<Player>(players.begin(), players.begin() + 1000));
  for (size_t i = 1000; i < players.size(); ++i) index.Put(players[i]);
  for (int round = 0; round < 3; ++round) {
    // Most players go to the top in one round and back in the next: blocks empty.
    for (auto& p : players)
      if (random() % 4 != 0) {
        move(p);
        if (round == 1) p.stars_total += 100;
        index.Put(p);
      }
    std::vector<RankingIndex::Entry> entries;
    for (const auto& p : players) entries.push_back(RankingIndex::EntryOf(p));
    std::vector<RankingIndex::LevelKey> level;
    std::vector<RankingIndex::WinKey> win;
    for (const auto& e : entries) {
      level.push_back(e.level);
      win.push_back(e.win);
    }
    std::sort(level.begin(), level.end());
    std::sort(win.begin(), win.end());
    ASSERT_EQ(index.Count(), static_cast<int64_t>(players.size()));
    for (size_t i = 0; i < players.size(); ++i) {
      const auto lp = std::lower_bound(level.begin(), level.end(), entries[i].level) - level.begin();
      const auto wp = std::lower_bound(win.begin(), win.end(), entries[i].win) - win.begin();
      ASSERT_EQ(index.LevelPosition(players[i]), lp) << round << " " << i;
      ASSERT_EQ(index.WinPosition(players[i]), wp) << round << " " << i;
      ASSERT_EQ(index.LevelAt(lp), players[i].id);
      ASSERT_EQ(index.WinAt(wp), players[i].id);
    }
    EXPECT_FALSE(index.LevelAt(static_cast<int64_t>(players.size())));
  }
}

// What is put while an index loads (writes committed after the snapshot it is built
// from) is laid over the build; until then the index says it is not ready. Ids far
// apart go beside the dense table and rank the same.
TEST(RankingIndex, PutsWhileLoadingAreLaidOverTheBuild) {
  auto player = [](int64_t id, int stars) {
    Player p;
    p.id = id;
    p.stars_total = stars;
    return p;
  };
  const std::vector<Player> snapshot = {player(1, 5), player(2, 4), player(3, 3), player(int64_t{1} << 40, 2)};
  RankingIndex index;
  index.BeginLoading();
  EXPECT_FALSE(index.Ready());
  index.Put(player(2, 9));   // moved after the snapshot
  index.Put(player(4, 1));   // created after it
  index.Put(player(3, 0));   // moved twice: the last wins
  index.Put(player(3, 6));
  index.Build(snapshot);
  ASSERT_TRUE(index.Ready());
  EXPECT_EQ(index.Count(), 5);
  const std::vector<int64_t> order = {2, 3, 1, int64_t{1} << 40, 4};
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(index.LevelAt(static_cast<int64_t>(i)), order[i]) << i;
  EXPECT_EQ(index.LevelPosition(player(3, 6)), 1);
  EXPECT_EQ(index.LevelPosition(player(int64_t{1} << 40, 2)), 3);
  ASSERT_TRUE(index.Find(2));
  EXPECT_EQ(std::get<0>(index.Find(2)->level), -9);
}

// Every player's positions in both rankings, and the player at each position, are
// those of the ranking order itself, ties included, also after players move. On
// PostgreSQL blocks of 8 players make the rankings split and merge their blocks,
// ties straddling the cuts.
TEST_P(StorageTest, PositionsAreThoseOfTheRankingOrder) {
  auto s = Open();
  ASSERT_TRUE(s);
  if (Kind() == Backend::kPostgres) Sql("UPDATE rank_block_size SET players = 8");
  std::mt19937 random(3);
  std::vector<Player> players(60);
  // Times of several magnitudes, ties among them.
  const double times[] = {0, 0.5, 1, 1e-9, 0.1 + 0.2, 98765.4321, 3e9};
  auto shuffle_figures = [&](Player& p) {
    p.stars_total = static_cast<int>(random() % 4);  // few totals: many share one
    p.level_top = static_cast<int>(random() % 3);
    p.time_total = times[random() % 4];
    p.level_reach_at = static_cast<int64_t>(random() % 2);
    p.wins = static_cast<int>(random() % 3);
    p.win_time = times[random() % std::size(times)];
    p.win_reach_at = static_cast<int64_t>(random() % 2) * 1'800'000'000;
  };
  ASSERT_TRUE(s->Write([&](StorageTx& tx) {
    for (auto& p : players) {
      shuffle_figures(p);
      p.id = tx.CreatePlayer(p);
    }
  }));
  for (int round = 0; round < 4; ++round) {
    s->Read([&](StorageTx& tx) {
      for (const auto& p : players) {
        const auto key = RankingIndex::EntryOf(p);
        int64_t level_ahead = 0, win_ahead = 0;
        for (const auto& q : players) {
          level_ahead += RankingIndex::EntryOf(q).level < key.level ? 1 : 0;
          win_ahead += RankingIndex::EntryOf(q).win < key.win ? 1 : 0;
        }
        EXPECT_EQ(tx.LevelRankPosition(p), level_ahead) << p.id;
        EXPECT_EQ(tx.WinRankPosition(p), win_ahead) << p.id;
        EXPECT_EQ(tx.LevelRankAt(level_ahead)->id, p.id);
        EXPECT_EQ(tx.WinRankAt(win_ahead)->id, p.id);
      }
      EXPECT_EQ(tx.PlayerCount(), static_cast<int64_t>(players.size()));
    });
    if (Kind() == Backend::kPostgres) {
      for (const std::string blocks : {"level_rank_blocks", "win_rank_blocks"}) {
        EXPECT_GT(SqlInt("SELECT count(*) FROM " + blocks), 3) << blocks;
        EXPECT_EQ(SqlInt("SELECT sum(players) FROM " + blocks), static_cast<int64_t>(players.size())) << blocks;
        // Split above twice the size, merged below a quarter of it (the first block excepted).
        EXPECT_EQ(SqlInt("SELECT count(*) FROM " + blocks + " WHERE players > 18 OR (players < 2 AND id > 0)"), 0)
            << blocks;
      }
    }
    if (round == 3) break;
    ASSERT_TRUE(s->Write([&](StorageTx& tx) {
      for (size_t i = round % 3; i < players.size(); i += 3) {
        shuffle_figures(players[i]);
        players[i].stars_total += 2;
        tx.UpdatePlayer(players[i]);
      }
    }));
  }
}

// The title data's look-ups made at once (one statement on PostgreSQL) are those
// made one by one.
TEST_P(StorageTest, TitleFiguresAreTheLookUpsTogether) {
  auto s = Open();
  ASSERT_TRUE(s);
  std::mt19937 random(5);
  std::vector<Player> players(40);
  ASSERT_TRUE(s->Write([&](StorageTx& tx) {
    for (auto& p : players) {
      p.nickname = "n" + std::to_string(random() % 1000);
      p.stars_total = static_cast<int>(random() % 5);
      p.level_top = static_cast<int>(random() % 3);
      p.time_total = static_cast<double>(random() % 3) / 4;
      p.wins = static_cast<int>(random() % 3);
      p.win_time = static_cast<double>(random() % 2);
      p.id = tx.CreatePlayer(p);
      for (int level = 1; level <= static_cast<int>(random() % 2500); level += 1 + static_cast<int>(random() % 400))
        tx.PutProgress(p.id, {level, 1, 2.5, false});
    }
  }));
  ASSERT_TRUE(s->Read([&](StorageTx& tx) {
    for (const auto& p : players) {
      const auto at_once = tx.TitleFiguresOf(p.id, 1000);
      ASSERT_TRUE(at_once);
      EXPECT_EQ(at_once->player.nickname, p.nickname);
      EXPECT_EQ(at_once->player.stars_total, p.stars_total);
      EXPECT_EQ(at_once->ranks.count, static_cast<int64_t>(players.size()));
      EXPECT_EQ(at_once->ranks.level_position, tx.LevelRankPosition(p)) << p.id;
      EXPECT_EQ(at_once->ranks.win_position, tx.WinRankPosition(p)) << p.id;
      const auto ranks = tx.RanksOf(p);
      EXPECT_EQ(ranks.level_position, at_once->ranks.level_position);
      EXPECT_EQ(ranks.win_position, at_once->ranks.win_position);
      EXPECT_EQ(ranks.count, at_once->ranks.count);
      const auto pages = tx.ClearedPerPage(p.id, 1000);
      ASSERT_EQ(at_once->pages.size(), pages.size()) << p.id;
      for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(at_once->pages[i].page, pages[i].page);
        EXPECT_EQ(at_once->pages[i].cleared, pages[i].cleared);
      }
    }
    EXPECT_FALSE(tx.TitleFiguresOf(players.back().id + 1000, 1000));
  }));
}

// A read of several statements sees one snapshot, even when a write commits between
// its first statement and its second.
TEST_P(StorageTest, AReadOfSeveralStatementsSeesOneSnapshot) {
  auto s = Open();
  ASSERT_TRUE(s);
  int64_t a = 0, b = 0;
  ASSERT_TRUE(s->Write([&](StorageTx& tx) {
    a = tx.CreatePlayer(Player{});
    b = tx.CreatePlayer(Player{});
  }));
  bool wrote = false;
  int stars_a = -1, stars_b = -1;
  auto stars = [](StorageTx& tx, int64_t id) {
    const auto progress = tx.GetProgress(id, 1);
    return progress ? progress->stars : 0;
  };
  ASSERT_TRUE(s->Read([&](StorageTx& tx) {
    stars_a = stars(tx, a);
    if (!wrote) {
      wrote = true;
      std::thread([&] {
        EXPECT_TRUE(s->Write([&](StorageTx& w) {
          w.PutProgress(a, {1, 3, 9, false});
          w.PutProgress(b, {1, 3, 9, false});
        }));
      }).join();
    }
    stars_b = stars(tx, b);
  }));
  EXPECT_TRUE(wrote);
  EXPECT_EQ(stars_a, stars_b);
}

TEST_P(StorageTest, LoginNamesCompareWithoutCaseAndValuesStayLiteral) {
  auto s = Open();
  ASSERT_TRUE(s);
  Player p;
  p.login_name = "Ann@Example.com";
  p.nickname = "'); DROP TABLE players; --";
  ASSERT_TRUE(s->Write([&](StorageTx& tx) { p.id = tx.CreatePlayer(p); }));
  std::optional<Player> found;
  s->Read([&](StorageTx& tx) { found = tx.FindPlayerByLoginName("ann@example.COM"); });
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, p.id);
  EXPECT_EQ(found->nickname, p.nickname);
}

TEST_P(StorageTest, NextUnclearedLevel) {
  auto s = Open();
  ASSERT_TRUE(s);
  int64_t id = 0;
  s->Write([&](StorageTx& tx) { id = tx.CreatePlayer(Player{}); });
  auto next = [&] {
    int n = 0;
    s->Read([&](StorageTx& tx) { n = tx.NextUnclearedLevel(id); });
    return n;
  };
  EXPECT_EQ(next(), 1);
  s->Write([&](StorageTx& tx) { tx.PutProgress(id, {4, 1, 9, false}); });
  EXPECT_EQ(next(), 1);
  s->Write([&](StorageTx& tx) {
    tx.PutProgress(id, {1, 1, 9, false});
    tx.PutProgress(id, {2, 1, 9, false});
  });
  EXPECT_EQ(next(), 3);
}

TEST(PlayerCache, AnOlderReadNeverReplacesAWrite) {
  Player v1, v2;
  v1.id = v2.id = 7;
  v1.hints = 1;
  v2.hints = 2;
  PlayerCache cache(1000);
  const auto before = cache.Generations();
  cache.Put(v2);
  cache.Fill(v1, before);  // read from a snapshot older than the write
  ASSERT_TRUE(cache.Find(7));
  EXPECT_EQ(cache.Find(7)->hints, 2);
  cache.Forget(7);
  cache.Fill(v1, before);
  EXPECT_FALSE(cache.Find(7));
  cache.Fill(v1, cache.Generations());
  ASSERT_TRUE(cache.Find(7));
  EXPECT_EQ(cache.Find(7)->hints, 1);

  const auto pages_read = cache.Generations();
  cache.ForgetPages(7);
  cache.FillPages(7, 1000, {{0, 3}}, pages_read);
  EXPECT_FALSE(cache.FindPages(7, 1000));
  cache.FillPages(7, 1000, {{0, 4}}, cache.Generations());
  ASSERT_TRUE(cache.FindPages(7, 1000));
  EXPECT_EQ(cache.FindPages(7, 1000)->at(0).cleared, 4);
  EXPECT_FALSE(cache.FindPages(7, 500));  // counted for another page size
  EXPECT_EQ(cache.Find(7)->hints, 1);     // the row stays beside its pages
  // A write to another player's shard does not stop a fill.
  const auto other_read = cache.Generations();
  Player other;
  other.id = 8;
  cache.Put(other);
  cache.FillPages(7, 1000, {{0, 5}}, other_read);
  EXPECT_EQ(cache.FindPages(7, 1000)->at(0).cleared, 5);
}

TEST_P(StorageTest, ReadsFromMemoryFollowCommitsAndRollbacks) {
  auto s = Open();
  ASSERT_TRUE(s);
  int64_t id = 0;
  ASSERT_TRUE(s->Write([&](StorageTx& tx) { id = tx.CreatePlayer(Player{}); }));
  auto hints = [&] {
    int h = -1;
    s->Read([&](StorageTx& tx) { h = tx.FindPlayer(id)->hints; });
    return h;
  };
  auto cleared = [&] {
    std::vector<PageCount> pages;
    s->Read([&](StorageTx& tx) { pages = tx.ClearedPerPage(id, 1000); });
    return pages.empty() ? 0 : pages[0].cleared;
  };
  EXPECT_EQ(hints(), 0);
  EXPECT_EQ(cleared(), 0);
  EXPECT_FALSE(s->Write([&](StorageTx& tx) {
    auto p = tx.FindPlayer(id);
    p->hints = 5;
    tx.UpdatePlayer(*p);
    tx.PutProgress(id, {1, 3, 9, false});
    throw StorageError("abandoned");
  }));
  EXPECT_EQ(hints(), 0);
  EXPECT_EQ(cleared(), 0);
  ASSERT_TRUE(s->Write([&](StorageTx& tx) {
    auto p = tx.FindPlayer(id);
    p->hints = 5;
    tx.UpdatePlayer(*p);
    tx.PutProgress(id, {1, 3, 9, false});
  }));
  EXPECT_EQ(hints(), 5);
  EXPECT_EQ(cleared(), 1);
}

// A writer that reads, changes and writes a row, and abandons every other change,
// while readers keep loading the row from older snapshots: no update is lost, and
// reads end at the last one.
TEST_P(StorageTest, ConcurrentReadersLoseNoWrite) {
  auto s = Open();
  ASSERT_TRUE(s);
  int64_t id = 0;
  ASSERT_TRUE(s->Write([&](StorageTx& tx) { id = tx.CreatePlayer(Player{}); }));
  constexpr int kWrites = 200;
  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&] {
      while (!done)
        s->Read([&](StorageTx& tx) {
          tx.NextUnclearedLevel(id);  // the snapshot starts here, then the writer goes on
          std::this_thread::sleep_for(std::chrono::microseconds(300));
          tx.FindPlayer(id);
        });
    });
  for (int i = 0; i < kWrites; ++i) {
    ASSERT_TRUE(s->Write([&](StorageTx& tx) {
      auto p = tx.FindPlayer(id);
      ++p->hints;
      tx.UpdatePlayer(*p);
    }));
    EXPECT_FALSE(s->Write([&](StorageTx& tx) {
      auto p = tx.FindPlayer(id);
      p->hints += 100;
      tx.UpdatePlayer(*p);
      throw StorageError("abandoned");
    }));
  }
  done = true;
  for (auto& t : readers) t.join();
  int hints = 0;
  s->Read([&](StorageTx& tx) { hints = tx.FindPlayer(id)->hints; });
  EXPECT_EQ(hints, kWrites);
  EXPECT_EQ(SqlInt("SELECT hints FROM players"), kWrites);
}

// Writers at once share commits; a work that fails, by its own throw or by the
// database's error, takes back only its own changes.
TEST_P(StorageTest, ConcurrentWritersKeepEachOthersWork) {
  auto s = Open();
  ASSERT_TRUE(s);
  constexpr int kThreads = 4, kWrites = 100;
  std::vector<int64_t> ids(kThreads);
  Player taken;
  taken.login_name = "taken@example.com";
  ASSERT_TRUE(s->Write([&](StorageTx& tx) {
    for (auto& id : ids) id = tx.CreatePlayer(Player{});
    tx.CreatePlayer(taken);
  }));
  std::atomic<int> refused{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kWrites; ++i) {
        const bool ok = s->Write([&](StorageTx& tx) {
          auto p = tx.FindPlayer(ids[static_cast<size_t>(t)]);
          ++p->hints;
          p->stars_total = p->hints;
          tx.UpdatePlayer(*p);
          tx.PutProgress(p->id, {i + 1, 1, 1, false});
          if (t != kThreads - 1) return;
          if (i % 2) throw StorageError("abandoned");
          tx.CreatePlayer(taken);  // the name is unique: the database refuses it
        });
        if (!ok) ++refused;
      }
    });
  for (auto& t : writers) t.join();
  EXPECT_EQ(refused, kWrites);
  EXPECT_EQ(s->Failures(), static_cast<uint64_t>(kWrites));
  std::vector<int> hints;
  std::vector<int64_t> cleared;
  std::optional<Player> top;
  s->Read([&](StorageTx& tx) {
    for (const auto id : ids) {
      hints.push_back(tx.FindPlayer(id)->hints);
      const auto pages = tx.ClearedPerPage(id, 1000);
      cleared.push_back(pages.empty() ? 0 : pages[0].cleared);
    }
    top = tx.LevelRankAt(0);
  });
  EXPECT_EQ(hints, (std::vector<int>{kWrites, kWrites, kWrites, 0}));
  EXPECT_EQ(cleared, (std::vector<int64_t>{kWrites, kWrites, kWrites, 0}));
  ASSERT_TRUE(top);
  EXPECT_NE(top->id, ids.back());
  auto reopened = (s.reset(), Open());  // the database agrees with what was answered
  ASSERT_TRUE(reopened);
  reopened->Read([&](StorageTx& tx) {
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(tx.FindPlayer(ids[i])->hints, hints[i]);
  });
}

using quellor::test::ServerProcess;

class Process : public SqliteFileTest {};

bool PlayAndSubmit(uint16_t port, const std::string& session, int level) {
  TReq_Play_Game play;
  play.Level = level;
  play.Challenger_Id = -1;
  std::string job, cmd;
  if (PostCommand(port, session, quellor::wire::Encode(play), std::nullopt, &job, &cmd) != 200) return false;
  TReq_Update_LeaderBoard submit;
  submit.Level = level;
  const SimPlay genuine = GenuinePlay(level, 2, 9.5f);
  submit.Star = genuine.stars;
  submit.Play_Time = genuine.time;
  submit.Game_Data = genuine.record.Encode_Data();
  return PostCommand(port, session, quellor::wire::Encode(submit), std::nullopt, &job, &cmd) == 200 &&
         job == "TRet_Update_LeaderBoard";
}

std::string GuestSession(uint16_t port, const std::string& device) {
  TReq_Login login;
  login.Device_Id = device;
  auto ret = Send<TRet_Login>(port, "", login);
  return ret && ret->Session_Id ? *ret->Session_Id : std::string();
}

TEST_F(Process, NothingAcknowledgedIsLostWhenKilled) {
  constexpr int kClients = 2;
  std::set<int> acknowledged[kClients];
  {
    ServerProcess server;
    ASSERT_TRUE(server.Start(dir_.string()));
    std::atomic<int> total{0};
    std::atomic<int> running{kClients};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        const std::string session = GuestSession(server.Port(), "device-" + std::to_string(c));
        for (int level = 1; level <= 400 && !session.empty(); ++level) {
          if (!PlayAndSubmit(server.Port(), session, level)) break;
          acknowledged[c].insert(level);  // the reply arrived: this one must survive
          ++total;
        }
        --running;
      });
    }
    while (total < 30 && running > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(server.Signal(SIGKILL), -1);
    for (auto& t : clients) t.join();
  }
  ServerProcess again;
  ASSERT_TRUE(again.Start(dir_.string()));
  for (int c = 0; c < kClients; ++c) {
    ASSERT_FALSE(acknowledged[c].empty());
    const std::string session = GuestSession(again.Port(), "device-" + std::to_string(c));
    TReq_Level_Page_Data page;
    page.Page = 0;
    auto ret = Send<TRet_Level_Page_Data>(again.Port(), session, page);
    ASSERT_TRUE(ret);
    for (int level : acknowledged[c]) EXPECT_EQ((*ret->Star_ary)[static_cast<size_t>(level - 1)], 2) << level;
  }
  EXPECT_EQ(again.Signal(SIGTERM), 0);  // a graceful stop ends with status 0
}

TEST_F(SqliteFileTest, EmbeddedServerKeepsItsDatabaseInTheDataFolder) {
  const std::string folder = (dir_ / "game-data").string();
  int player = 0;
  {
    std::string url, error;
    auto server = StartEmbeddedServer(folder, &url, &error);
    ASSERT_TRUE(server) << error;
    EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(server->Port()) + "/");
    EXPECT_EQ(HttpExchange(server->AdminPort(), "GET", "/healthz").status, 200u);
    TReq_Login login;
    login.Device_Id = "my-phone";
    player = Send<TRet_Login>(server->Port(), "", login)->User_Data->Id;
    server->Stop();
  }
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "quellor-server.sqlite"));
  std::string url, error;
  auto server = StartEmbeddedServer(folder, &url, &error);
  ASSERT_TRUE(server) << error;
  TReq_Login login;
  login.Device_Id = "my-phone";
  EXPECT_EQ(Send<TRet_Login>(server->Port(), "", login)->User_Data->Id, player);

  std::string bad_error;
  EXPECT_FALSE(StartEmbeddedServer("/proc/no-such-place/x", &url, &bad_error));
  EXPECT_FALSE(bad_error.empty());
}

// Out of descriptors, the server tells a new client it is busy instead of leaving it
// hanging (and its accept loop waits instead of spinning), and serves again once
// descriptors are free.
TEST_F(Process, OutOfDescriptorsANewClientIsRefusedAndLaterServed) {
  ServerProcess server;
  ASSERT_TRUE(server.Start(dir_.string(), 64));
  const std::string health = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  std::vector<std::unique_ptr<RawClient>> held;  // each keeps one descriptor of the server
  std::string last;
  for (int i = 0; i < 100; ++i) {
    auto client = std::make_unique<RawClient>(server.AdminPort());
    client->Send(health);
    last = client->Read("\r\n\r\n");
    if (last.rfind("HTTP/1.1 200", 0) != 0) break;
    if (last.find("\r\n\r\nok\n") == std::string::npos) last += client->Read("ok\n");
    ASSERT_NE(last.find("\r\n\r\nok\n"), std::string::npos) << last;
    held.push_back(std::move(client));
  }
  EXPECT_GT(held.size(), 5u);
  EXPECT_EQ(last.substr(0, 12), "HTTP/1.1 503") << "the client beyond the limit got: " << last;
  held.clear();
  HttpReply reply;
  for (int i = 0; i < 40 && reply.status != 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the loop's back-off
    reply = HttpExchange(server.AdminPort(), "GET", "/healthz", "", "", {}, 2000);
  }
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(server.Signal(SIGTERM), 0);
}

class PgProcesses : public StorageTest {
 protected:
  Backend Kind() const override { return Backend::kPostgres; }
  // A server in this process on the test's database (or the one at `url`).
  GameServerSettings InProcess(const std::string& url = "") const {
    GameServerSettings settings;
    settings.listen_port = 0;
    settings.postgres_url = url.empty() ? url_ : url;
    settings.http.threads = 2;
    settings.service.hashing = HashSettings::Minimum();
    return settings;
  }
  // Storage whose caches keep what they read for ttl_ms of the clock *now_ms.
  std::unique_ptr<PgStorage> OpenWithClock(int ttl_ms, const int64_t* now_ms) const {
    PgSettings settings;
    settings.url = url_;
    settings.rank_row_cache_ms = ttl_ms;
    settings.clock_ms = [now_ms] { return *now_ms; };
    return PgStorage::Open(settings, nullptr);
  }
};

// On PostgreSQL a process keeps the player at a ranking position for a short time:
// within it the row read first, the database's, after it (and at once without it) a
// change made elsewhere.
TEST_F(PgProcesses, ARankingRowChangedElsewhereShowsAfterTheCacheTime) {
  int64_t id = 0;
  for (const int ttl_ms : {0, 1000}) {
    int64_t now_ms = 5000;
    auto s = OpenWithClock(ttl_ms, &now_ms);
    ASSERT_TRUE(s);
    if (id == 0) { ASSERT_TRUE(s->Write([&](StorageTx& tx) { id = tx.CreatePlayer(Player{}); })); }
    auto top_name = [&] {
      std::string name = "?";
      EXPECT_TRUE(s->ReadOne([&](StorageTx& tx) { name = tx.LevelRankAt(0)->nickname; }));
      return name;
    };
    const std::string before = "before-" + std::to_string(ttl_ms), after = "after-" + std::to_string(ttl_ms);
    Sql("UPDATE players SET nickname = '" + before + "'");
    EXPECT_EQ(top_name(), before);
    Sql("UPDATE players SET nickname = '" + after + "'");
    now_ms += ttl_ms - 1;
    EXPECT_EQ(top_name(), ttl_ms ? before : after) << ttl_ms;
    now_ms += 1;
    EXPECT_EQ(top_name(), after) << ttl_ms;
  }
}

// A player's places are kept for the same short time while its figures stay as they
// were: another player's move shows after the cache time (at once without it), the
// player's own change of figures at once, and the count is never kept.
TEST_F(PgProcesses, APlayersPlacesAreKeptOnlyWhileItsFiguresStay) {
  for (const int ttl_ms : {0, 1000}) {
    int64_t now_ms = 5000;
    auto s = OpenWithClock(ttl_ms, &now_ms);
    ASSERT_TRUE(s);
    Sql("DELETE FROM players");
    int64_t ann = 0, bob = 0;
    ASSERT_TRUE(s->Write([&](StorageTx& tx) {
      ann = tx.CreatePlayer(Player{});
      bob = tx.CreatePlayer(Player{});
    }));
    auto places = [&](int64_t id) {
      std::optional<TitleFigures> figures;
      EXPECT_TRUE(s->ReadOne([&](StorageTx& tx) { figures = tx.TitleFiguresOf(id, 1000); }));
      return figures ? std::tuple(figures->ranks.level_position, figures->ranks.win_position, figures->ranks.count)
                     : std::tuple(int64_t{-9}, int64_t{-9}, int64_t{-9});
    };
    auto gain = [&](int64_t id, int stars, int wins) {
      ASSERT_TRUE(s->Write([&](StorageTx& tx) {
        auto p = tx.FindPlayer(id);
        p->stars_total += stars;
        p->wins += wins;
        tx.UpdatePlayer(*p);
      }));
    };
    const std::string context = "cache time " + std::to_string(ttl_ms);
    EXPECT_EQ(places(bob), std::tuple(int64_t{1}, int64_t{1}, int64_t{2})) << context;
    gain(bob, 1, 1);  // its own change: at once
    EXPECT_EQ(places(bob), std::tuple(int64_t{0}, int64_t{0}, int64_t{2})) << context;
    gain(ann, 2, 2);  // another player's move, and a new player
    ASSERT_TRUE(s->Write([&](StorageTx& tx) { tx.CreatePlayer(Player{}); }));
    now_ms += ttl_ms - 1;
    EXPECT_EQ(places(bob), ttl_ms ? std::tuple(int64_t{0}, int64_t{0}, int64_t{3})
                                  : std::tuple(int64_t{1}, int64_t{1}, int64_t{3}))
        << context;
    now_ms += 1;
    EXPECT_EQ(places(bob), std::tuple(int64_t{1}, int64_t{1}, int64_t{3})) << context;
    EXPECT_EQ(places(ann), std::tuple(int64_t{0}, int64_t{0}, int64_t{3})) << context;
  }
}

// A database of the schema before the ranking blocks, with players, gets blocks that
// count it as it stands, and they follow the players who move afterwards.
TEST_F(PgProcesses, RankingBlocksAreBuiltForTheRankingsAlreadyThere) {
  std::string sql = "CREATE TABLE schema_version(version INTEGER NOT NULL); INSERT INTO schema_version VALUES(3);";
  for (int v = 0; v < 3; ++v) sql += PgMigrations()[static_cast<size_t>(v)];
  // 2 500 players of 40 star totals and 7 win counts: three blocks of the first size.
  sql += "INSERT INTO players(nickname, created_at, login_at, stars_total, level_top, level_reach_at, wins, "
         "win_reach_at) SELECT 'p', 0, 0, i % 40, i % 13, i % 5, i % 7, i % 3 FROM generate_series(1, 2500) i;";
  Sql(sql);
  auto s = Open();
  ASSERT_TRUE(s);
  EXPECT_EQ(SqlInt("SELECT count(*) FROM level_rank_blocks"), 3);
  EXPECT_EQ(SqlInt("SELECT sum(players) FROM win_rank_blocks"), 2500);
  auto check = [&] {
    s->Read([&](StorageTx& tx) {
      for (int64_t id = 1; id <= 2500; id += 37) {
        const auto p = tx.FindPlayer(id);
        ASSERT_TRUE(p);
        const std::string level = "(-stars_total, -level_top, time_total, level_reach_at, id)";
        const std::string win = "(-wins, win_time, win_reach_at, id)";
        const auto ahead = [&](const std::string& keys) {
          return SqlInt("SELECT count(*) FROM players q WHERE " + keys + " < (SELECT " + keys.substr(1, keys.size() - 2) +
                        " FROM players WHERE id = " + std::to_string(id) + ")");
        };
        const int64_t level_ahead = ahead(level), win_ahead = ahead(win);
        EXPECT_EQ(tx.LevelRankPosition(*p), level_ahead) << id;
        EXPECT_EQ(tx.WinRankPosition(*p), win_ahead) << id;
        // The same positions by the functions that the title data calls when a
        // player's kept places are out of date.
        const std::string of = " FROM players WHERE id = " + std::to_string(id);
        EXPECT_EQ(SqlInt("SELECT level_rank_position(level_key_stars, level_key_top, time_total, level_reach_at, id)" + of),
                  level_ahead) << id;
        EXPECT_EQ(SqlInt("SELECT win_rank_position(win_key, win_time, win_reach_at, id)" + of), win_ahead) << id;
        EXPECT_EQ(tx.LevelRankAt(level_ahead)->id, id);
        EXPECT_EQ(tx.WinRankAt(win_ahead)->id, id);
      }
    });
  };
  check();
  ASSERT_TRUE(s->Write([&](StorageTx& tx) {
    for (int64_t id = 1; id <= 2500; id += 5) {
      auto p = tx.FindPlayer(id);
      p->stars_total += static_cast<int>(id % 11);
      p->wins = static_cast<int>(id % 9);
      tx.UpdatePlayer(*p);
    }
  }));
  check();
}

// Three processes on one PostgreSQL database, with readers busy on two of them: what
// one process writes (progress, ranking positions, sessions) the others answer with
// at once, from the next command on.
TEST_F(PgProcesses, ThreeProcessesOnOneDatabaseAnswerAsOne) {
  ServerProcess servers[3];
  for (auto& server : servers) ASSERT_TRUE(server.Start(dir_.string(), 0, {"--db", url_}));
  const uint16_t a = servers[0].Port(), b = servers[1].Port(), c = servers[2].Port();
  const std::string ann = GuestSession(a, "ann-phone");
  const std::string bob = GuestSession(c, "bob-phone");
  ASSERT_FALSE(ann.empty());
  ASSERT_FALSE(bob.empty());
  auto title = [](uint16_t port, const std::string& session) {
    return Send<TRet_Title_Data>(port, session, TReq_Title_Data{});
  };
  auto stars = [](uint16_t port, const std::string& session, int level) {
    TReq_Level_Page_Data page;
    page.Page = 0;
    auto ret = Send<TRet_Level_Page_Data>(port, session, page);
    return ret && ret->Star_ary ? (*ret->Star_ary)[static_cast<size_t>(level - 1)] : -1;
  };
  // Everything read once on every process before it changes elsewhere.
  for (uint16_t port : {a, b, c}) {
    ASSERT_TRUE(title(port, ann));
    ASSERT_EQ(stars(port, bob, 1), 0);
  }

  std::atomic<bool> done{false};
  std::atomic<int> failed_reads{0};
  std::vector<std::thread> readers;
  for (uint16_t port : {b, c})
    readers.emplace_back([&, port] {
      while (!done) {
        const auto t = Send<TRet_Title_Data>(port, bob, TReq_Title_Data{});
        if (!t || t->Total_LeaderBoard_User_Count != 2) ++failed_reads;
      }
    });
  for (int level = 1; level <= 4; ++level) {
    ASSERT_TRUE(PlayAndSubmit(a, ann, level));
    for (uint16_t port : {b, c}) {
      EXPECT_EQ(stars(port, ann, level), 2) << level;
      const auto t = title(port, bob);
      ASSERT_TRUE(t);
      EXPECT_EQ(t->Owner_LeaderBoard_User_Data->Idx, 1) << level;  // behind ann from her first level on
    }
  }
  // Bob overtakes her through the third process: the first two see it at once.
  for (int level = 1; level <= 5; ++level) ASSERT_TRUE(PlayAndSubmit(c, bob, level));
  for (uint16_t port : {a, b}) {
    EXPECT_EQ(title(port, ann)->Owner_LeaderBoard_User_Data->Idx, 1);
    EXPECT_EQ(title(port, bob)->Owner_LeaderBoard_User_Data->Idx, 0);
    EXPECT_EQ(stars(port, bob, 5), 2);
  }
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(failed_reads, 0);

  // A session ended on one process is refused by every other at once.
  const std::string ann_again = GuestSession(c, "ann-phone");
  ASSERT_FALSE(ann_again.empty());
  for (uint16_t port : {a, b}) {
    EXPECT_EQ(StatusOf(port, ann, TReq_Title_Data{}), 401u);
    EXPECT_EQ(StatusOf(port, ann_again, TReq_Title_Data{}), 200u);
  }
  for (auto& server : servers) EXPECT_EQ(server.Signal(SIGTERM), 0);
}

// A session kept in memory is confirmed by the first statement of a work, whatever
// that statement is (by itself when the work asks nothing): it holds while none of its
// player's sessions ends, and once one has (here through another connection, as
// another process would) the work is taken back and its call throws SessionMoved;
// another player's sessions do not move it.
TEST_F(PgProcesses, ASessionFromMemoryIsConfirmedByTheWorksFirstStatement) {
  auto s = Open();
  ASSERT_TRUE(s);
  int64_t ann = 0, bob = 0;
  ASSERT_TRUE(s->Write([&](StorageTx& tx) {
    ann = tx.CreatePlayer(Player{});
    bob = tx.CreatePlayer(Player{});
    tx.CreateSession("ann-phone-session", {ann, "ann-phone", 1, 1});
    tx.CreateSession("ann-tablet-session", {ann, "ann-tablet", 1, 1});
    tx.CreateSession("bob-phone-session", {bob, "bob-phone", 1, 1});
  }));
  auto generation = [&](const std::string& digest) {
    std::optional<SessionRow> row;
    EXPECT_TRUE(s->ReadOne([&](StorageTx& tx) { row = tx.FindSession(digest); }));
    return row ? row->generation : -1;
  };
  using Work = std::function<bool(int64_t player, int64_t generation)>;
  const std::pair<const char*, Work> works[] = {
      {"title data", [&](int64_t id, int64_t g) {
         return s->ReadOne([&](StorageTx& tx) {
           tx.ConfirmSession(id, g);
           ASSERT_TRUE(tx.TitleFiguresOf(id, 1000));
         });
       }},
      {"one statement", [&](int64_t id, int64_t g) {
         return s->ReadOne([&](StorageTx& tx) {
           tx.ConfirmSession(id, g);
           tx.ProgressRange(id, 1, 1000);
         });
       }},
      {"no statement", [&](int64_t id, int64_t g) { return s->ReadOne([&](StorageTx& tx) { tx.ConfirmSession(id, g); }); }},
      {"a read of two statements", [&](int64_t id, int64_t g) {
         return s->Read([&](StorageTx& tx) {
           tx.ConfirmSession(id, g);
           ASSERT_TRUE(tx.FindPlayer(id));
           tx.ProgressRange(id, 1, 1000);
         });
       }},
      {"a write", [&](int64_t id, int64_t g) {
         return s->Write([&](StorageTx& tx) {
           tx.ConfirmSession(id, g);
           auto p = tx.FindPlayer(id);
           p->hints += 1;
           tx.UpdatePlayer(*p);
         });
       }},
      {"a write of nothing", [&](int64_t id, int64_t g) { return s->Write([&](StorageTx& tx) { tx.ConfirmSession(id, g); }); }},
  };
  auto moved = [](const Work& work, int64_t id, int64_t g) {
    try {
      EXPECT_TRUE(work(id, g));
      return false;
    } catch (const SessionMoved&) {
      return true;
    }
  };
  const int64_t ann_kept = generation("ann-phone-session"), bob_kept = generation("bob-phone-session");
  EXPECT_EQ(generation("ann-tablet-session"), ann_kept);
  for (const auto& [what, work] : works) EXPECT_FALSE(moved(work, ann, ann_kept)) << what;

  // Ann's tablet logs in again elsewhere: its earlier session ends.
  Sql("DELETE FROM sessions WHERE digest = 'ann-tablet-session'");
  const int64_t ann_now = generation("ann-phone-session");
  EXPECT_NE(ann_now, ann_kept);
  for (const auto& [what, work] : works) {
    EXPECT_TRUE(moved(work, ann, ann_kept)) << what;
    EXPECT_FALSE(moved(work, ann, ann_now)) << what << ", as the database has it now";
    EXPECT_FALSE(moved(work, bob, bob_kept)) << what << ", another player's";
  }
  // The write taken back changed nothing: Ann's hints are her confirmed writes'.
  EXPECT_EQ(SqlInt("SELECT hints FROM players WHERE id = " + std::to_string(ann)), 2);
  // Every way a session ends moves the generation: replaced on its device, all of the
  // player's at once (a new key), or its row handed to another player.
  const std::pair<const char*, std::function<void(StorageTx&)>> endings[] = {
      {"replaced", [&](StorageTx& tx) { tx.CreateSession("ann-phone-again", {ann, "ann-phone", 2, 2}); }},
      {"all of the player's", [&](StorageTx& tx) { tx.DeleteSessionsOf(ann); }},
  };
  for (const auto& [what, end] : endings) {
    const int64_t before = SqlInt("SELECT session_gen FROM players WHERE id = " + std::to_string(ann));
    ASSERT_TRUE(s->Write(end));
    EXPECT_NE(SqlInt("SELECT session_gen FROM players WHERE id = " + std::to_string(ann)), before) << what;
  }
  const int64_t bob_before = SqlInt("SELECT session_gen FROM players WHERE id = " + std::to_string(bob));
  Sql("UPDATE sessions SET player_id = " + std::to_string(ann) + " WHERE digest = 'bob-phone-session'");
  EXPECT_NE(SqlInt("SELECT session_gen FROM players WHERE id = " + std::to_string(bob)), bob_before);
}

// Two server processes on one database, each keeping the sessions it has seen: a
// session ended through one (its device logged in again) is refused by the other at
// once, whatever the command; the new session, another player's and another session
// of the same player (her tablet, restored by her login name) go on being answered.
TEST_F(PgProcesses, ASessionEndedOnOneProcessIsRefusedAtOnceOnAnother) {
  ServerProcess servers[2];
  for (auto& server : servers) ASSERT_TRUE(server.Start(dir_.string(), 0, {"--db", url_}));
  const uint16_t a = servers[0].Port(), b = servers[1].Port();
  const std::string ann = GuestSession(a, "ann-phone");
  const std::string bob = GuestSession(a, "bob-phone");
  ASSERT_FALSE(ann.empty());
  ASSERT_FALSE(bob.empty());
  TReq_Set_Login bind;
  bind.Login_Name = "ann@example.com";
  bind.Login_Key = "123456";
  const auto bound = Send<TRet_Set_Login>(a, ann, bind);
  ASSERT_TRUE(bound);
  ASSERT_EQ(bound->Status_No, 1);
  TReq_Get_Login restore;
  restore.Login_Name = bind.Login_Name;
  restore.Login_Key = bind.Login_Key;
  const auto restored = Send<TRet_Get_Login>(a, GuestSession(a, "ann-tablet"), restore);
  ASSERT_TRUE(restored && restored->Session_Id);
  ASSERT_EQ(restored->Status_No, 1);
  const std::string ann_tablet = *restored->Session_Id;

  TReq_Level_Page_Data page;
  page.Page = 0;
  TReq_Level_Page_Data no_page;  // asks nothing of the database
  no_page.Page = 99;
  TReq_LeaderBoard_Data row;
  row.Idx = 0;
  TReq_LeaderBoard_Data1 win_row;
  win_row.Idx = 0;
  TReq_Use_Hint hint;
  hint.Use_Hint = 1;
  TReq_Buy_Item item;
  item.Item_Type = "Free_Remove_AD";
  TReq_Play_Game play;
  play.Level = 1;
  play.Challenger_Id = -1;
  TReq_Update_LeaderBoard submit;  // without its play: answered, nothing ranked
  submit.Level = 2;
  const SimPlay genuine = GenuinePlay(2, 2, 9.5f);
  submit.Star = genuine.stars;
  submit.Play_Time = genuine.time;
  submit.Game_Data = genuine.record.Encode_Data();
  TReq_Update_ProFile profile;
  profile.NickName = "Ann";
  TReq_Forget_Login forget;
  forget.Login_Name = "nobody@example.com";
  const std::pair<const char*, std::function<unsigned(const std::string&)>> commands[] = {
      {"title data", [&](const std::string& session) { return StatusOf(b, session, TReq_Title_Data{}); }},
      {"level page", [&](const std::string& session) { return StatusOf(b, session, page); }},
      {"page past the levels", [&](const std::string& session) { return StatusOf(b, session, no_page); }},
      {"level ranking row", [&](const std::string& session) { return StatusOf(b, session, row); }},
      {"win ranking row", [&](const std::string& session) { return StatusOf(b, session, win_row); }},
      {"hint", [&](const std::string& session) { return StatusOf(b, session, hint); }},
      {"item", [&](const std::string& session) { return StatusOf(b, session, item); }},
      {"play", [&](const std::string& session) { return StatusOf(b, session, play); }},
      {"submit", [&](const std::string& session) { return StatusOf(b, session, submit); }},
      {"profile", [&](const std::string& session) { return StatusOf(b, session, profile); }},
      {"forgotten key", [&](const std::string& session) { return StatusOf(b, session, forget); }},
  };
  // Each session answered once by the second process, which keeps it from then on.
  for (const auto& [what, send] : commands)
    for (const auto* session : {&ann, &bob, &ann_tablet}) ASSERT_EQ(send(*session), 200u) << what;

  const std::string ann_again = GuestSession(a, "ann-phone");
  ASSERT_FALSE(ann_again.empty());
  for (const auto& [what, send] : commands) {
    EXPECT_EQ(send(ann), 401u) << what << ": the ended session";
    EXPECT_EQ(send(ann_again), 200u) << what << ": the new one";
    EXPECT_EQ(send(ann_tablet), 200u) << what << ": her other device's";
    EXPECT_EQ(send(bob), 200u) << what << ": another player's";
  }
  for (auto& server : servers) EXPECT_EQ(server.Signal(SIGTERM), 0);
}

// While the database is away, a command with a session is told to come back (503),
// never that its session is unknown (401: the game would log in again or give up);
// the health check says 200 at the first ask once the database is back.
TEST_F(PgProcesses, ADatabaseOutageIsUnavailableNotALostSession) {
  const size_t colon = url_.rfind(':'), slash = url_.rfind('/');
  TcpProxy proxy(static_cast<uint16_t>(std::stoi(url_.substr(colon + 1, slash - colon - 1))));
  GameServer server(InProcess(url_.substr(0, colon + 1) + std::to_string(proxy.Port()) + url_.substr(slash)));
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  const uint16_t admin = server.AdminPort();
  const std::string session = GuestSession(server.Port(), "phone");
  ASSERT_FALSE(session.empty());
  TReq_Level_Page_Data page;
  page.Page = 0;
  TReq_Use_Hint hint;
  hint.Use_Hint = 1;
  TReq_Play_Game play;
  play.Level = 1;
  play.Challenger_Id = -1;
  const std::pair<const char*, std::function<unsigned()>> commands[] = {
      {"title data", [&] { return StatusOf(server.Port(), session, TReq_Title_Data{}); }},
      {"level page", [&] { return StatusOf(server.Port(), session, page); }},
      {"hint", [&] { return StatusOf(server.Port(), session, hint); }},
      {"play", [&] { return StatusOf(server.Port(), session, play); }},
  };
  for (const auto& [what, send] : commands) EXPECT_EQ(send(), 200u) << what;

  proxy.SetDown(true);
  for (const auto& [what, send] : commands) EXPECT_EQ(send(), 503u) << what << ", database away";
  EXPECT_EQ(HttpExchange(admin, "GET", "/healthz").status, 503u);

  proxy.SetDown(false);
  EXPECT_EQ(HttpExchange(admin, "GET", "/healthz").status, 200u) << "the first health check after the outage";
  for (const auto& [what, send] : commands) EXPECT_EQ(send(), 200u) << what << ", database back";
  server.Stop();
}

// A database that stops answering without refusing anything (its host cut off by a
// firewall that drops packets): every command is told 503 rather than held until TCP
// gives up, and the process serves again by itself once the database answers.
TEST_F(PgProcesses, ADatabaseThatStopsAnsweringIsUnavailableNotAHang) {
  const size_t colon = url_.rfind(':'), slash = url_.rfind('/');
  TcpProxy proxy(static_cast<uint16_t>(std::stoi(url_.substr(colon + 1, slash - colon - 1))));
  GameServerSettings settings =
      InProcess(url_.substr(0, colon + 1) + std::to_string(proxy.Port()) + url_.substr(slash) + "?connect_timeout=2");
  settings.postgres.statement_timeout_ms = 500;  // the answer awaited 2.5 s
  GameServer server(settings);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  const std::string session = GuestSession(server.Port(), "phone");
  ASSERT_FALSE(session.empty());
  TReq_Use_Hint hint;
  hint.Use_Hint = 1;
  const std::pair<const char*, std::function<unsigned()>> commands[] = {
      {"title data", [&] { return StatusOf(server.Port(), session, TReq_Title_Data{}); }},
      {"hint", [&] { return StatusOf(server.Port(), session, hint); }},
      {"health check", [&] { return HttpExchange(server.AdminPort(), "GET", "/healthz").status; }},
  };
  for (const auto& [what, send] : commands) EXPECT_EQ(send(), 200u) << what;
  proxy.SetSilent(true);
  for (const auto& [what, send] : commands) EXPECT_EQ(send(), 503u) << what << ", the database silent";
  proxy.SetSilent(false);
  unsigned health = 0;
  for (int i = 0; i < 100 && health != 200; ++i) {  // after the wait the last failed try set
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    health = HttpExchange(server.AdminPort(), "GET", "/healthz").status;
  }
  EXPECT_EQ(health, 200u);
  for (const auto& [what, send] : commands) EXPECT_EQ(send(), 200u) << what << ", the database answering again";
  server.Stop();
}

// A process starting while another migrates waits for it however long it takes: the
// lock time-out of commands does not apply to the migration.
TEST_F(PgProcesses, AMigrationWaitsForAnotherWithoutTheLockTimeOut) {
  PGconn* other = PQconnectdb(url_.c_str());
  PQclear(PQexec(other, "BEGIN; SELECT pg_advisory_xact_lock(5170002)"));  // another process migrating
  PgSettings settings;
  settings.url = url_;
  settings.lock_timeout_ms = 50;
  std::unique_ptr<PgStorage> opened;
  std::string error;
  std::atomic<bool> finished{false};
  std::thread opening([&] {
    opened = PgStorage::Open(settings, &error);
    finished = true;
  });
  // Until the opening process waits on the lock (seen by the database), then ten times its time-out.
  const std::string waiting = "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted";
  while (!finished && SqlInt(waiting) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!finished) std::this_thread::sleep_for(std::chrono::milliseconds(10 * settings.lock_timeout_ms));
  PQclear(PQexec(other, "COMMIT"));
  PQfinish(other);
  opening.join();
  EXPECT_TRUE(opened) << error;
}

// A row a writer needs, held by a transaction that does not end (a process that stopped
// in it), costs that writer a 503 after the lock time-out; a writer of another player
// is not held up at all.
TEST_F(PgProcesses, AWaitForALockEndsIn503AndHoldsUpNoOtherPlayer) {
  GameServerSettings settings = InProcess();
  settings.postgres.lock_timeout_ms = 300;
  GameServer server(settings);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  const std::string held = GuestSession(server.Port(), "held-phone");
  const std::string free = GuestSession(server.Port(), "free-phone");
  ASSERT_FALSE(held.empty() || free.empty());
  const std::string held_id = PgTestServer::Value(url_, "SELECT player_id FROM devices WHERE device_id = 'held-phone'");
  PGconn* holder = PQconnectdb(url_.c_str());
  PQclear(PQexec(holder, ("BEGIN; SELECT id FROM players WHERE id = " + held_id + " FOR UPDATE").c_str()));
  TReq_Use_Hint hint;
  hint.Use_Hint = 1;
  const std::pair<const std::string*, unsigned> cases[] = {{&held, 503u}, {&free, 200u}};
  for (const auto& [session, status] : cases) {
    std::string job, cmd;
    EXPECT_EQ(PostCommand(server.Port(), *session, quellor::wire::Encode(hint), std::nullopt, &job, &cmd), status)
        << (session == &held ? "the held player" : "another player");
  }
  PQclear(PQexec(holder, "ROLLBACK"));
  PQfinish(holder);
  EXPECT_EQ(StatusOf(server.Port(), held, hint), 200u);  // served again once the row is free
  server.Stop();
}

// One of three processes stopped (SIGSTOP) in the middle of a write, its transaction
// open: the other two go on writing their players meanwhile, and once it resumes
// nothing any of them acknowledged is lost.
TEST_F(PgProcesses, AFrozenProcessHoldsUpNoOtherProcessesWrites) {
  ServerProcess servers[3];
  for (int p = 0; p < 3; ++p)  // the first process's connections are told apart by their name
    ASSERT_TRUE(servers[p].Start(dir_.string(), 0,
                                 {"--db", p == 0 ? url_ + "?application_name=frozen" : url_,
                                  "--pg-idle-transaction-timeout-ms", "600000"}));
  constexpr int kClientsPerProcess = 3;
  struct Client {
    int process;
    std::string device;
    std::set<int> acknowledged;
    std::atomic<int> count{0};
  };
  std::vector<std::unique_ptr<Client>> clients;
  for (int p = 0; p < 3; ++p)
    for (int c = 0; c < kClientsPerProcess; ++c) {
      clients.push_back(std::make_unique<Client>());
      clients.back()->process = p;
      clients.back()->device = "p" + std::to_string(p) + "-c" + std::to_string(c);
    }
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (auto& client : clients)
    threads.emplace_back([&, c = client.get()] {
      const uint16_t port = servers[c->process].Port();
      const std::string session = GuestSession(port, c->device);
      for (int level = 1; level <= 3000 && !done && !session.empty(); ++level) {
        if (!PlayAndSubmit(port, session, level)) continue;  // refused (503): not acknowledged
        c->acknowledged.insert(level);
        ++c->count;
      }
    });
  auto others = [&] {
    int n = 0;
    for (auto& c : clients) n += c->process != 0 ? c->count.load() : 0;
    return n;
  };
  // The frozen process's write transaction, open and waiting for its client.
  const std::string frozen_writer =
      "SELECT count(*) FROM pg_stat_activity a WHERE a.application_name = 'frozen' AND a.state = 'idle in "
      "transaction' AND (a.backend_xid IS NOT NULL OR EXISTS (SELECT 1 FROM pg_locks l WHERE l.pid = a.pid AND "
      "l.locktype = 'advisory'))";
  const auto warm = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // bounds the test, not the speed
  while (others() < 20 && std::chrono::steady_clock::now() < warm) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  bool frozen = false;
  for (int attempt = 0; attempt < 500 && !frozen; ++attempt) {
    servers[0].Freeze(true);
    for (int look = 0; look < 20 && !frozen; ++look) {
      frozen = SqlInt(frozen_writer) > 0;
      if (!frozen) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!frozen) servers[0].Freeze(false);
  }
  EXPECT_TRUE(frozen) << "the process was never caught inside a write";
  if (frozen) {
    const int before = others();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // bounds the test, not the speed
    while (others() < before + 30 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(others(), before + 30) << "writes of the other processes while one was stopped inside its write";
    EXPECT_GT(SqlInt(frozen_writer), 0) << "the stopped process's transaction was still open meanwhile";
    servers[0].Freeze(false);
  }
  done = true;
  for (auto& t : threads) t.join();

  for (const auto& c : clients) {
    const std::string player =
        PgTestServer::Value(url_, "SELECT player_id FROM devices WHERE device_id = '" + c->device + "'");
    ASSERT_FALSE(player.empty()) << c->device;
    for (int level : c->acknowledged)
      EXPECT_EQ(SqlInt("SELECT stars FROM progress WHERE player_id = " + player + " AND level = " + std::to_string(level)),
                2)
          << c->device << " level " << level;
  }
  for (auto& server : servers) EXPECT_EQ(server.Signal(SIGTERM), 0);
}

// One address's hour of new accounts is one count, whichever process it asks.
TEST_F(PgProcesses, NewAccountsOfAnAddressAreCountedAcrossProcesses) {
  ServerProcess servers[3];
  for (auto& server : servers)
    ASSERT_TRUE(server.Start(dir_.string(), 0, {"--db", url_, "--new-accounts-per-hour", "4"}));
  for (int i = 0; i < 4; ++i)
    EXPECT_FALSE(GuestSession(servers[i % 3].Port(), "phone-" + std::to_string(i)).empty()) << i;
  for (auto& server : servers) {
    TReq_Login login;
    login.Device_Id = "phone-new";
    EXPECT_EQ(StatusOf(server.Port(), "", login), 429u);
  }
  EXPECT_FALSE(GuestSession(servers[2].Port(), "phone-0").empty());  // a known device logs in as ever
}

// Two processes' writers, many at once, all incrementing one player's hints: no
// update is lost, and a process's writers share commits (a trigger logs the top-level
// transaction of every committed update).
TEST_F(PgProcesses, ManyWritersLoseNoUpdateAndShareCommits) {
  auto first = Open(), second = Open();
  ASSERT_TRUE(first && second);
  int64_t id = 0;
  ASSERT_TRUE(first->Write([&](StorageTx& tx) { id = tx.CreatePlayer(Player{}); }));
  Sql("CREATE TABLE updates(xid BIGINT);"
      "CREATE FUNCTION log_update() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "INSERT INTO updates VALUES(txid_current()); RETURN NEW; END $$;"
      "CREATE TRIGGER log_update AFTER UPDATE ON players FOR EACH ROW EXECUTE FUNCTION log_update();");
  constexpr int kThreads = 32, kWrites = 25;
  std::atomic<int> refused{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      Storage& s = t % 2 ? *second : *first;
      for (int i = 0; i < kWrites; ++i) {
        const bool ok = s.Write([&](StorageTx& tx) {
          auto p = tx.FindPlayer(id);
          ++p->hints;
          tx.UpdatePlayer(*p);
        });
        if (!ok) ++refused;
      }
    });
  for (auto& t : writers) t.join();
  EXPECT_EQ(refused, 0);
  constexpr int64_t kTotal = kThreads * kWrites;
  EXPECT_EQ(SqlInt("SELECT hints FROM players WHERE id = " + std::to_string(id)), kTotal);
  EXPECT_EQ(SqlInt("SELECT COUNT(*) FROM updates"), kTotal);
  const int64_t commits = SqlInt("SELECT COUNT(DISTINCT xid) FROM updates");
  EXPECT_LT(commits, kTotal / 4) << "commits of " << kTotal << " updates";
}

// The operators' tools: the refusal of a file without tables, the one-server lock,
// check and backup.

// A file with SQLite's header and no tables: what copying a running server's file
// without its -wal file gives.
void MakeHeaderOnlyFile(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_GT(std::filesystem::file_size(path), 0u);
}

TEST_F(SqliteFileTest, AFileWithoutTablesIsRefusedWithWhatToDo) {
  MakeHeaderOnlyFile(path_);
  const auto size = std::filesystem::file_size(path_);
  std::string error;
  EXPECT_FALSE(Open(&error));
  EXPECT_NE(error.find("no Quellor tables"), std::string::npos) << error;
  EXPECT_NE(error.find("quellor-server backup"), std::string::npos) << error;
  EXPECT_NE(error.find("--new-database"), std::string::npos) << error;
  EXPECT_EQ(std::filesystem::file_size(path_), size);
  EXPECT_EQ(SqlInt("SELECT count(*) FROM sqlite_schema"), 0);  // left as it was
  auto s = OpenAsNewDatabase(&error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->SchemaVersion(), SqliteStorage::LatestSchemaVersion());
}

TEST_F(SqliteFileTest, OneServerAtATimeServesAFile) {
  const std::string folder = (dir_ / "game-data").string();
  std::string url, error;
  auto first = StartEmbeddedServer(folder, &url, &error);
  ASSERT_TRUE(first) << error;
  // In this process and from another one alike.
  EXPECT_FALSE(StartEmbeddedServer(folder, &url, &error));
  EXPECT_NE(error.find("in use by another Quellor server (process " + std::to_string(getpid()) + ")"),
            std::string::npos)
      << error;
  {
    ServerProcess second;
    EXPECT_FALSE(second.Start(folder));
  }
  first->Stop();
  auto again = StartEmbeddedServer(folder, &url, &error);
  EXPECT_TRUE(again) << error;  // the lock went with the server that held it
}

// The server program with these arguments: what it printed (both streams) and its
// exit status.
std::pair<std::string, int> RunServerCommand(const std::string& args) {
  std::string out;
  FILE* pipe = popen(("timeout -k 2 120 " + std::string(QUELLOR_SERVER_BIN) + " " + args + " 2>&1").c_str(), "r");
  if (!pipe) return {"", -1};
  char chunk[512];
  while (std::fgets(chunk, sizeof chunk, pipe)) out += chunk;
  const int status = pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// check on each backend: what a whole database says, and each fault it names.
TEST_P(StorageTest, CheckTellsWhatIsWrongWithADatabase) {
  const bool sqlite = Kind() != Backend::kPostgres;
  struct Case {
    const char* name;
    std::function<void()> make;
    int status;
    const char* says;
    bool sqlite_only;
  };
  const auto migrated = [this] { ASSERT_TRUE(Open()); };
  const Case cases[] = {
      {"a whole database", migrated, 0, "every table and index present", false},
      {"no tables", [&] { if (sqlite) MakeHeaderOnlyFile(path_); }, 1, "no Quellor schema", false},
      {"no file", [] {}, 1, "no database at", true},
      {"a newer schema",
       [&] {
         migrated();
         Sql(sqlite ? "PRAGMA user_version = 999" : "UPDATE schema_version SET version = 999");
       },
       1, "newer than this server", false},
      {"a lost index", [&] { migrated(), Sql("DROP INDEX records_level"); }, 1, "missing: index records_level", false},
      {"a lost table", [&] { migrated(), Sql("DROP TABLE challenge_wins"); }, 1, "missing: table challenge_wins", false},
  };
  for (const auto& c : cases) {
    if (c.sqlite_only && !sqlite) continue;
    // Each case on a database of its own.
    if (sqlite) {
      for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(path_ + end);
    } else {
      url_ = PgTestServer::Shared(nullptr)->NewDatabase();
    }
    c.make();
    auto [out, status] = RunServerCommand("check --db '" + (sqlite ? "sqlite:" + path_ : url_) + "'");
    EXPECT_EQ(status, c.status) << c.name << "\n" << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.name << "\n" << out;
  }
}

TEST(PgDump, TheLineLeavesThePasswordOutAndQuotesForTheShell) {
  const std::pair<const char*, const char*> cases[] = {
      {"postgres://ann:s3cret@db:5432/q", "pg_dump --format=custom --file='out.dump' 'postgres://ann@db:5432/q'"},
      {"postgres://ann@db/q", "pg_dump --format=custom --file='out.dump' 'postgres://ann@db/q'"},
      {"postgres://db/it's", "pg_dump --format=custom --file='out.dump' 'postgres://db/it'\\''s'"},
  };
  for (const auto& [url, line] : cases) EXPECT_EQ(PgDumpCommand(url, "out.dump"), line) << url;
}

// Two players submit plays while the database is backed up; the copy, served again,
// has every play that was answered before the backup began.
TEST_F(Process, BackupUnderWriteLoadRestoresEverythingAcknowledged) {
  constexpr int kClients = 2;
  std::atomic<int> last_answered[kClients] = {};
  int answered_before_backup[kClients] = {};
  const std::string copy = (dir_ / "copy.sqlite").string();
  {
    ServerProcess server;
    ASSERT_TRUE(server.Start(dir_.string()));
    std::atomic<bool> stop{false};
    std::atomic<int> total{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
      clients.emplace_back([&, c] {
        const std::string session = GuestSession(server.Port(), "device-" + std::to_string(c));
        for (int level = 1; level <= 900 && !session.empty() && !stop; ++level) {
          if (!PlayAndSubmit(server.Port(), session, level)) break;
          last_answered[c] = level;  // levels are played in order: 1..level are stored
          ++total;
        }
      });
    while (total < 20) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (int c = 0; c < kClients; ++c) answered_before_backup[c] = last_answered[c];
    auto [out, status] = RunServerCommand("backup " + copy + " --data-dir " + dir_.string());
    const int after_backup = total;
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("integrity ok"), std::string::npos) << out;
    while (total < after_backup + 10 && total < 2 * 900) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stop = true;
    for (auto& t : clients) t.join();
    EXPECT_GT(total, after_backup);  // the server went on writing during and after the copy
    EXPECT_EQ(server.Signal(SIGTERM), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(copy + "-wal"));  // one file, nothing beside it
  // Restored as another server's database.
  const auto restored = dir_ / "restored";
  std::filesystem::create_directories(restored);
  std::filesystem::copy_file(copy, restored / "quellor-server.sqlite");
  ServerProcess again;
  ASSERT_TRUE(again.Start(restored.string()));
  for (int c = 0; c < kClients; ++c) {
    ASSERT_GT(answered_before_backup[c], 0);
    const std::string session = GuestSession(again.Port(), "device-" + std::to_string(c));
    TReq_Level_Page_Data page;
    page.Page = 0;
    auto ret = Send<TRet_Level_Page_Data>(again.Port(), session, page);
    ASSERT_TRUE(ret);
    for (int level = 1; level <= answered_before_backup[c] && level <= static_cast<int>(ret->Star_ary->size()); ++level)
      EXPECT_EQ((*ret->Star_ary)[static_cast<size_t>(level - 1)], 2) << "client " << c << " level " << level;
  }
  EXPECT_EQ(again.Signal(SIGTERM), 0);
  auto [out, status] = RunServerCommand("backup " + copy + " --data-dir " + dir_.string());
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("exists already"), std::string::npos) << out;
}

// SIGHUP restarts the server on its settings file read again; settings that do not read
// leave it serving on the old ones; SIGTERM then stops it with status 0.
TEST_F(Process, SighupReloadsTheSettingsAndKeepsTheOldOnesWhenTheNewOnesFail) {
  uint16_t port = 0;
  // A port free now, and the one after it (the operators' address), so that the restart
  // listens on both again.
  for (int attempt = 0; attempt < 50 && port == 0; ++attempt) {
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::acceptor probe(ioc, {boost::asio::ip::address_v4::loopback(), 0});
    const uint16_t candidate = probe.local_endpoint().port();
    if (candidate == 65535) continue;
    boost::system::error_code ec;
    boost::asio::ip::tcp::acceptor next(ioc);
    next.open(boost::asio::ip::tcp::v4(), ec);
    if (!ec) next.bind({boost::asio::ip::address_v4::loopback(), static_cast<uint16_t>(candidate + 1)}, ec);
    if (!ec) port = candidate;
  }
  ASSERT_NE(port, 0);
  const std::string config = (dir_ / "server.ini").string();
  auto write_config = [&](const std::string& text) { std::ofstream(config, std::ios::trunc) << "[server]\n" << text; };
  write_config("memo = first\n");
  ServerProcess server;
  ASSERT_TRUE(server.Start(dir_.string(), 0, {"--config", config, "--listen", "127.0.0.1:" + std::to_string(port)}));
  auto memo = [&] {
    const std::string session = GuestSession(port, "device-a");
    auto title = session.empty() ? std::nullopt : Send<TRet_Title_Data>(port, session, TReq_Title_Data{});
    return title && title->Title_Memo ? *title->Title_Memo : std::string("(no answer)");
  };
  // The restart refuses connections for a moment: asked again until it answers, boundedly.
  auto memo_after_signal = [&](const std::string& expected) {
    std::string seen;
    for (int i = 0; i < 100 && seen != expected; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (HttpExchange(server.AdminPort(), "GET", "/healthz", "", "", {}, 2000).status == 200) seen = memo();
    }
    return seen;
  };
  EXPECT_EQ(memo(), "first");
  write_config("memo = second\n");
  kill(server.Pid(), SIGHUP);
  EXPECT_EQ(memo_after_signal("second"), "second");
  write_config("no-such-setting = 1\n");
  kill(server.Pid(), SIGHUP);
  EXPECT_EQ(memo_after_signal("second"), "second");
  // Still the same process, and still reloading.
  write_config("memo = third\n");
  kill(server.Pid(), SIGHUP);
  EXPECT_EQ(memo_after_signal("third"), "third");
  EXPECT_EQ(server.Signal(SIGTERM), 0);
}

// Under systemd (standard error is the stream JOURNAL_STREAM names) each line carries
// the journal's priority and no time of its own; elsewhere the time and the level.
TEST_F(Process, LogLinesCarryTheJournalsPriorityWhenStandardErrorIsTheJournal) {
  struct Case {
    bool journal;
    const char* stop_line;
  };
  for (const Case& c : {Case{true, "\n<6>stopping on SIGTERM\n"}, Case{false, "Z info: stopping on SIGTERM\n"}}) {
    const std::string err = (dir_ / "stderr.txt").string(), out = (dir_ / "stdout.txt").string();
    std::filesystem::remove(err);
    std::filesystem::remove(out);
    std::ofstream(err).close();
    // The server in the background, its stderr appended to the file JOURNAL_STREAM names.
    const std::string script = (dir_ / "run.sh").string();
    std::ofstream(script) << "f='" << err << "'\n"
                          << (c.journal ? "export JOURNAL_STREAM=$(stat -c %d:%i \"$f\")\n" : "") << "'"
                          << QUELLOR_SERVER_BIN << "' --listen 127.0.0.1:0 --data-dir '" << (dir_ / "data").string()
                          << "' >'" << out << "' 2>>\"$f\" &\n"
                          << "pid=$!\n"
                          << "for i in $(seq 400); do grep -q listening '" << out << "' && break; sleep 0.05; done\n"
                          << "kill -TERM $pid\nwait $pid\n";
    EXPECT_EQ(std::system(("timeout 60 sh '" + script + "'").c_str()), 0) << c.journal;
    std::ifstream in(err);
    const std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(("\n" + lines).find(c.stop_line), std::string::npos) << lines;
  }
}

}  // namespace
}  // namespace quellor::server::testing
