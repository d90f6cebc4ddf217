// Reads from a streaming standby: served there while it keeps up, from the primary while
// it lags, is down or is no standby, and never behind a player's own write.

#include "server/replica_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "common/debug_log.h"
#include "tests/server/pg_test_server.h"
#include "tests/server/server_client.h"

namespace quellor::server::testing {
namespace {

constexpr int kMaxLag = 1000;
constexpr int kRetry = 500;

// The process's primary and standby, with a database of this test's own on them.
struct PairDatabase {
  PgStandbyPair* pair = nullptr;
  std::string primary, standby;  // its urls

  // False when the pair cannot run here.
  bool Make(std::string* why) {
    pair = PgStandbyPair::Shared(why);
    if (pair) std::tie(primary, standby) = pair->NewDatabase();
    return pair != nullptr;
  }
  // Replay going and the standby running again, for the next test.
  void Restore() {
    PgTestServer::Exec(standby, "SELECT pg_wal_replay_resume()");
    pair->StartStandby();
  }
};

class ReplicaSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!db_.Make(&why)) GTEST_SKIP() << "PostgreSQL pair skipped: " << why;
    ASSERT_FALSE(db_.primary.empty());
  }
  void TearDown() override {
    if (!db_.pair) return;
    set_.reset();
    db_.Restore();
  }

  // The set on this test's database, with the test's clock and no probing threads;
  // the primary takes no share of the nearby reads unless asked.
  void Open(std::vector<std::string> standbys, int primary_read_weight = 0) {
    PgSettings pg;
    pg.url = db_.primary;
    pg.pool_size = 2;
    pg.write_batches = 1;
    std::string error;
    auto primary = PgStorage::Open(pg, &error);
    ASSERT_TRUE(primary) << error;
    ReplicaSettings settings;
    settings.urls = std::move(standbys);
    settings.max_lag_ms = kMaxLag;
    settings.primary_read_weight = primary_read_weight;
    settings.retry_ms = kRetry;
    settings.probe_threads = false;
    settings.clock_ms = [this] { return now_.load(); };
    set_ = std::make_unique<ReplicaSet>(std::move(primary), pg, settings);
  }

  int64_t NewPlayer(const std::string& nickname) {
    int64_t id = 0;
    EXPECT_TRUE(set_->Write([&](StorageTx& tx) {
      Player p;
      p.nickname = nickname;
      id = tx.CreatePlayer(p);
    }));
    return id;
  }
  // Changed on the primary behind this process's back, as another process would.
  void Rename(int64_t id, const std::string& nickname) {
    ASSERT_TRUE(PgTestServer::Exec(db_.primary, "UPDATE players SET nickname = '" + nickname +
                                                     "' WHERE id = " + std::to_string(id)));
  }
  std::string NearbyName(int64_t id) {
    std::string name = "(failed)";
    if (!set_->ReadNearby(id, [&](StorageTx& tx) {
          auto p = tx.PeekPlayer(id);
          name = p ? p->nickname : "(none)";
        }))
      return "(failed)";
    return name;
  }
  uint64_t StandbyReads() const { return set_->Standbys().at(0).reads; }
  void PauseReplay() { ASSERT_TRUE(PgTestServer::Exec(db_.standby, "SELECT pg_wal_replay_pause()")); }
  void ResumeReplay() {
    ASSERT_TRUE(PgTestServer::Exec(db_.standby, "SELECT pg_wal_replay_resume()"));
    ASSERT_TRUE(db_.pair->WaitReplayed());
  }
  // Time passes and the positions are compared again.
  void Tick(int ms) {
    now_ += ms;
    set_->Probe();
  }

  PairDatabase db_;
  std::atomic<int64_t> now_{1'000'000};
  std::unique_ptr<ReplicaSet> set_;
};


// While the standby is within the lag it answers, a change it has not replayed unseen;
// past the lag the primary answers; once replayed, the standby again.
TEST_F(ReplicaSetTest, AStandbyAnswersWhileItKeepsUpAndThePrimaryWhileItLags) {
  Open({db_.standby});
  const int64_t ann = NewPlayer("ann");
  ASSERT_TRUE(db_.pair->WaitReplayed());
  Tick(1);
  ASSERT_TRUE(set_->Standbys()[0].up);
  EXPECT_EQ(NearbyName(ann), "ann");
  EXPECT_EQ(StandbyReads(), 1u);
  EXPECT_EQ(set_->PrimaryReads(), 0u);

  PauseReplay();
  Rename(ann, "anna");
  Tick(kMaxLag / 2);
  EXPECT_EQ(NearbyName(ann), "ann");  // the standby, half the lag behind
  EXPECT_EQ(StandbyReads(), 2u);
  Tick(kMaxLag / 2 + 1);
  EXPECT_EQ(NearbyName(ann), "anna");  // past the lag: the primary
  EXPECT_EQ(StandbyReads(), 2u);
  EXPECT_EQ(set_->PrimaryReads(), 1u);
  EXPECT_GT(set_->Standbys()[0].lag_ms, kMaxLag);

  ResumeReplay();
  Tick(1);
  EXPECT_EQ(NearbyName(ann), "anna");
  EXPECT_EQ(StandbyReads(), 3u);
}

// Nothing written means nothing missing, however old the last replayed commit is.
// Given a share, the primary answers its turn of the nearby reads beside a standby
// that keeps up: with a weight of one, every other read.
TEST_F(ReplicaSetTest, ThePrimaryTakesItsShareOfTheReads) {
  Open({db_.standby}, 1);
  const int64_t ann = NewPlayer("ann");
  ASSERT_TRUE(db_.pair->WaitReplayed());
  Tick(1);
  ASSERT_TRUE(set_->Standbys()[0].up);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(NearbyName(ann), "ann");
  EXPECT_EQ(StandbyReads(), 5u);
  EXPECT_EQ(set_->PrimaryReads(), 5u);
}

TEST_F(ReplicaSetTest, AStandbyOfAnIdlePrimaryDoesNotLag) {
  Open({db_.standby});
  const int64_t ann = NewPlayer("ann");
  ASSERT_TRUE(db_.pair->WaitReplayed());
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(db_.pair->WaitReplayed());  // what the primary's own upkeep wrote meanwhile
    Tick(10 * kMaxLag);
    EXPECT_EQ(set_->Standbys()[0].lag_ms, 0) << i;
  }
  EXPECT_EQ(NearbyName(ann), "ann");
  EXPECT_EQ(StandbyReads(), 1u);
}

// Noted writes go to the primary until the standby has what the primary had after
// them; another player's reads meanwhile stay on the standby.
TEST_F(ReplicaSetTest, APlayersOwnWriteIsReadBackWhileTheStandbyLacksIt) {
  Open({db_.standby});
  const int64_t ann = NewPlayer("ann");
  const int64_t bob = NewPlayer("bob");
  ASSERT_TRUE(db_.pair->WaitReplayed());
  Tick(1);
  PauseReplay();
  Rename(ann, "anna");
  Rename(bob, "bobby");
  set_->NoteWrite(ann);
  Tick(1);
  EXPECT_EQ(NearbyName(ann), "anna");
  EXPECT_EQ(NearbyName(bob), "bob");  // another's write: the standby, within the lag
  EXPECT_EQ(set_->PrimaryReads(), 1u);
  EXPECT_EQ(StandbyReads(), 1u);

  ResumeReplay();
  EXPECT_EQ(NearbyName(ann), "anna");  // not yet probed since the write: still the primary
  EXPECT_EQ(set_->PrimaryReads(), 2u);
  Tick(1);
  EXPECT_EQ(NearbyName(ann), "anna");
  EXPECT_EQ(NearbyName(bob), "bobby");
  EXPECT_EQ(StandbyReads(), 3u);
}

// A standby down at the start, or going down, is skipped; it is tried again after the
// retry time and answers again once it is back.
TEST_F(ReplicaSetTest, AStandbyThatIsDownIsSkippedAndTriedAgain) {
  db_.pair->StopStandby();
  std::vector<std::string> logged;
  auto previous = quellor::SetDebugLogSink([&](std::string_view line) { logged.emplace_back(line); });
  Open({db_.standby});
  const int64_t ann = NewPlayer("ann");
  Tick(1);
  EXPECT_FALSE(set_->Standbys()[0].up);
  EXPECT_EQ(NearbyName(ann), "ann");
  EXPECT_EQ(set_->PrimaryReads(), 1u);

  ASSERT_TRUE(db_.pair->StartStandby());
  ASSERT_TRUE(db_.pair->WaitReplayed());
  Tick(1);
  EXPECT_FALSE(set_->Standbys()[0].up);  // not before the retry time
  Tick(kRetry);
  ASSERT_TRUE(set_->Standbys()[0].up);
  EXPECT_EQ(NearbyName(ann), "ann");
  EXPECT_EQ(StandbyReads(), 1u);

  db_.pair->StopStandby();
  EXPECT_EQ(NearbyName(ann), "ann");  // its connection fails: the primary answers
  EXPECT_EQ(set_->PrimaryReads(), 2u);
  EXPECT_EQ(NearbyName(ann), "ann");
  EXPECT_EQ(set_->PrimaryReads(), 3u);
  Tick(1);
  EXPECT_FALSE(set_->Standbys()[0].up);
  quellor::SetDebugLogSink(previous);
  bool said_skipped = false;
  for (const auto& line : logged) said_skipped |= line.find("standby 127.0.0.1:") != std::string::npos &&
                                                  line.find("skipped") != std::string::npos;
  EXPECT_TRUE(said_skipped);
}

// The primary itself (or a promoted standby) follows nobody: it is not read as a
// standby, and a password in a standby's url is never shown.
TEST_F(ReplicaSetTest, OnlyAStandbyInRecoveryIsReadAndItsPasswordIsNeverShown) {
  std::vector<std::string> logged;
  auto previous = quellor::SetDebugLogSink([&](std::string_view line) { logged.emplace_back(line); });
  const std::string with_password = "postgres://quellor:s3cret-pw@127.0.0.1:1/nowhere";
  const std::string malformed = "postgres://quellor:s3cret-pw%zz@127.0.0.1:1/nowhere";
  Open({db_.primary, with_password, malformed});
  const int64_t ann = NewPlayer("ann");
  Tick(1);
  Tick(1);
  quellor::SetDebugLogSink(previous);
  const auto standbys = set_->Standbys();
  EXPECT_FALSE(standbys[0].up);
  EXPECT_FALSE(standbys[1].up);
  EXPECT_FALSE(standbys[2].up);
  EXPECT_EQ(standbys[1].where, "127.0.0.1:1/nowhere");
  EXPECT_EQ(standbys[2].where.find("s3cret"), std::string::npos);
  EXPECT_EQ(NearbyName(ann), "ann");
  EXPECT_EQ(set_->PrimaryReads(), 1u);
  EXPECT_EQ(standbys[0].reads + standbys[1].reads + standbys[2].reads, 0u);
  ASSERT_FALSE(logged.empty());
  for (const auto& line : logged) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

// The whole server on the pair: title data of a player the standby has not replayed
// yet, and a player's own change read back at once while replay stands still.
class ReplicaServerTest : public ServerTest {
 protected:
  void SetUp() override {
    std::string why;
    if (!db_.Make(&why)) GTEST_SKIP() << "PostgreSQL pair skipped: " << why;
    ASSERT_FALSE(db_.primary.empty());
    ServerTest::SetUp();
  }
  void TearDown() override {
    if (!db_.pair) return;
    ServerTest::TearDown();
    db_.Restore();
  }
  void Configure(GameServerSettings& s) override {
    s.postgres_url = db_.primary;
    s.postgres_replicas = {db_.standby};
    s.replica_max_lag_ms = 600'000;  // replay stands still in these tests: only the noted writes count
    s.rank_row_cache_ms = 0;
  }
  std::string NameInTitleData(const std::string& session) {
    auto ret = Send<TRet_Title_Data>(Port(), session, TReq_Title_Data{});
    if (!ret || !ret->Owner_LeaderBoard_User_Data || !ret->Owner_LeaderBoard_User_Data->User_Data) return "(none)";
    return ret->Owner_LeaderBoard_User_Data->User_Data->NickName.value_or("");
  }

  PairDatabase db_;
};

TEST_F(ReplicaServerTest, NewPlayersAndOwnChangesAreSeenWhileTheStandbyStandsStill) {
  int ann_id = 0;
  const std::string ann = LoginGuest("ann-phone", &ann_id);
  ASSERT_TRUE(db_.pair->WaitReplayed());
  ASSERT_TRUE(PgTestServer::Exec(db_.standby, "SELECT pg_wal_replay_pause()"));
  ASSERT_TRUE(PgTestServer::Exec(db_.primary, "UPDATE players SET nickname = 'changed-elsewhere' WHERE id = " +
                                                   std::to_string(ann_id)));
  // Once the server has probed the standby, ann's title data comes from there, without
  // the change made behind the server's back.
  const std::string first = NameInTitleData(ann);
  bool from_standby = first != "changed-elsewhere";
  for (int i = 0; i < 200 && !from_standby; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    from_standby = NameInTitleData(ann) != "changed-elsewhere";
  }
  ASSERT_TRUE(from_standby);

  // A player the standby has never seen, with a session it does not hold.
  const std::string bob = LoginGuest("bob-phone");
  auto bobs = Send<TRet_Title_Data>(Port(), bob, TReq_Title_Data{});
  ASSERT_TRUE(bobs);
  EXPECT_EQ(bobs->Total_LeaderBoard_User_Count, 2);

  // Ann's own change, through this server: read back at once.
  TReq_Update_ProFile rename;
  rename.NickName = "Annika";
  ASSERT_TRUE(Send<TRet_Update_ProFile>(Port(), ann, rename));
  EXPECT_EQ(NameInTitleData(ann), "Annika");

  // The operators see where those reads went.
  const std::string metrics = HttpExchange(server_->AdminPort(), "GET", "/metrics").body;
  const std::string standby = PgStorage::Describe(db_.standby);
  auto sample = [&](const std::string& name) {
    const std::string key = name + "{database=\"" + standby + "\"} ";
    const size_t at = metrics.find(key);
    return at == std::string::npos ? -1.0 : std::stod(metrics.substr(at + key.size()));
  };
  EXPECT_GE(sample("quellor_replica_reads_total"), 1) << metrics;
  EXPECT_EQ(sample("quellor_standby_up"), 1) << metrics;
  EXPECT_GE(sample("quellor_standby_lag_seconds"), 0) << metrics;
  EXPECT_NE(metrics.find("quellor_replica_reads_total{database=\"primary\"} "), std::string::npos);
}

}  // namespace
}  // namespace quellor::server::testing
