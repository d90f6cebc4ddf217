// Sessions through the account service on a real database: a replaced session is
// never trusted again, touches stay off the request path, and the caches keep their
// working set when full.

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <tuple>

#include "server/account_service.h"
#include "server/key_hasher.h"
#include "server/lru_map.h"
#include "server/player_cache.h"
#include "server/session_cache.h"
#include "server/sqlite_storage.h"

namespace quellor::server::testing {
namespace {

// The storage with a hook after every read transaction and a count of write ones.
class HookedStorage : public Storage {
 public:
  explicit HookedStorage(Storage& inner) : inner_(inner) {}
  bool Read(const Work& work) override {
    const bool ok = inner_.Read(work);
    if (after_read) std::exchange(after_read, nullptr)();
    return ok;
  }
  bool Write(const Work& work) override {
    ++writes;
    return inner_.Write(work);
  }
  bool Ping() override { return inner_.Ping(); }
  uint64_t Failures() const override { return inner_.Failures(); }

  std::function<void()> after_read;  // runs once
  std::atomic<int> writes{0};

 private:
  Storage& inner_;
};

class Sessions : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("quellor-session-test-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    SqliteSettings sqlite;
    sqlite.path = (dir_ / "s.sqlite").string();
    sqlite.synchronous_full = false;
    std::string error;
    db_ = SqliteStorage::Open(sqlite, &error);
    ASSERT_TRUE(db_) << error;
    storage_ = std::make_unique<HookedStorage>(*db_);
    settings_.hashing = HashSettings::Minimum();
    service_ = std::make_unique<AccountService>(*storage_, settings_, [this] { return now_.load(); });
  }
  void TearDown() override {
    service_.reset();
    storage_.reset();
    db_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Login(const std::string& device) {
    TReq_Login req;
    req.Device_Id = device;
    CommandContext ctx;
    ctx.peer_address = "127.0.0.1";
    const auto result = service_->Login(req, ctx);
    if (!result.reply) return {};
    return std::get<TRet_Login>(*result.reply).Session_Id.value_or("");
  }
  int64_t LastSeenInDatabase(const std::string& token) {
    std::optional<SessionRow> row;
    db_->Read([&](StorageTx& tx) { row = tx.FindSession(TokenDigest(token)); });
    return row ? row->last_seen : -1;
  }

  std::filesystem::path dir_;
  std::unique_ptr<SqliteStorage> db_;
  std::unique_ptr<HookedStorage> storage_;
  ServiceSettings settings_;
  std::atomic<int64_t> now_{1'800'000'000};
  std::unique_ptr<AccountService> service_;
};

// The device logs in again while a request with its old session is between its
// database look-up and filling the cache: the old session must not be cached and
// trusted afterwards.
TEST_F(Sessions, ASessionReplacedDuringItsLookUpIsNotTrustedAgain) {
  const std::string old_token = Login("phone");
  ASSERT_FALSE(old_token.empty());
  now_ += settings_.session_touch_seconds + 1;  // the cached entry is due a look-up
  std::string new_token;
  storage_->after_read = [&] {
    std::thread again([&] { new_token = Login("phone"); });  // another connection's login
    again.join();
  };
  EXPECT_TRUE(service_->CheckSession(old_token));  // the request in flight still ran
  ASSERT_FALSE(new_token.empty());
  EXPECT_FALSE(service_->CheckSession(old_token));
  now_ += 5;
  EXPECT_FALSE(service_->CheckSession(old_token));
  EXPECT_TRUE(service_->CheckSession(new_token));
}

// Many requests of one device race its logins: once a login has answered, no session
// it replaced is accepted any more.
TEST_F(Sessions, ConcurrentLookUpsNeverOutliveTheLoginThatEndedThem) {
  std::string current = Login("phone");
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::vector<std::string> ended;
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      while (!stop) {
        std::string token;
        {
          std::lock_guard lock(mutex);
          token = ended.empty() ? current : ended[ended.size() - 1];
        }
        service_->CheckSession(token);
        now_ += 7;  // now and then past the touch interval
      }
    });
  int accepted_after_end = 0;
  for (int round = 0; round < 40; ++round) {
    const std::string next = Login("phone");
    {
      std::lock_guard lock(mutex);
      ended.push_back(current);
      current = next;
    }
    for (const auto& token : ended) accepted_after_end += service_->CheckSession(token) ? 1 : 0;
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(accepted_after_end, 0);
  EXPECT_TRUE(service_->CheckSession(current));
}

TEST_F(Sessions, TouchesAreWrittenInBatchesOffTheRequestPath) {
  const std::string a = Login("phone-a");
  const std::string b = Login("phone-b");
  const int64_t created = now_;
  now_ += settings_.session_touch_seconds + 5;
  const int writes_before = storage_->writes;
  EXPECT_TRUE(service_->CheckSession(a));
  EXPECT_TRUE(service_->CheckSession(b));
  EXPECT_EQ(storage_->writes, writes_before);  // no write on the request's path
  EXPECT_EQ(LastSeenInDatabase(a), created);
  service_->FlushSessionWrites();
  EXPECT_EQ(storage_->writes, writes_before + 1);  // both in one transaction
  EXPECT_EQ(LastSeenInDatabase(a), now_.load());
  EXPECT_EQ(LastSeenInDatabase(b), now_.load());
  service_->FlushSessionWrites();  // nothing queued: no transaction
  EXPECT_EQ(storage_->writes, writes_before + 1);

  // An expired session is refused at once and removed by the next flush.
  now_ += settings_.session_idle_seconds + 1;
  EXPECT_FALSE(service_->CheckSession(a));
  EXPECT_EQ(LastSeenInDatabase(a), created + settings_.session_touch_seconds + 5);
  service_->FlushSessionWrites();
  EXPECT_EQ(LastSeenInDatabase(a), -1);
}

TEST(LruMap, DropsTheLeastRecentlyUsedOneAtATime) {
  LruMap<int, int> map(3);
  for (int i = 1; i <= 3; ++i) map.Slot(i) = i * 10;
  ASSERT_TRUE(map.Find(1));  // 1 used again: 2 is now the oldest
  map.Slot(4) = 40;
  EXPECT_EQ(map.Size(), 3u);
  EXPECT_FALSE(map.Find(2));
  EXPECT_EQ(*map.Find(1), 10);
  EXPECT_EQ(*map.Find(3), 30);
  EXPECT_EQ(*map.Find(4), 40);
  map.Erase(3);
  map.Slot(5);
  EXPECT_EQ(map.Size(), 3u);
  EXPECT_TRUE(map.Find(1));
}

// Weighed entries: the least recently used go until a new one fits.
TEST(LruMap, DropsByWeightUntilANewOneFits) {
  struct ByLength {
    size_t operator()(int, const std::string& v) const { return v.size(); }
  };
  LruMap<int, std::string, ByLength> map(10);
  map.Put(1, "aaaa");
  map.Put(2, "bbbb");
  map.Put(3, "cc");
  EXPECT_EQ(map.Weight(), 10u);
  ASSERT_TRUE(map.Find(1));  // 2 is now the oldest
  map.Put(4, "ddd");        // 2 goes, and that is enough
  EXPECT_FALSE(map.Find(2));
  EXPECT_TRUE(map.Find(1) && map.Find(3) && map.Find(4));
  EXPECT_EQ(map.Weight(), 9u);
  map.Put(3, "cccccc");  // grown in place: 1, now the oldest, goes
  EXPECT_FALSE(map.Find(1));
  EXPECT_EQ(*map.Find(3), "cccccc");
  EXPECT_TRUE(map.Find(4));
  EXPECT_EQ(map.Weight(), 9u);
  // Many entries through a small map: the table stays consistent while they come
  // and go (backward-shift deletion), each found while it is there.
  LruMap<int64_t, int64_t> ids(300);
  for (int64_t id = 0; id < 20000; id += 7) {
    ids.Put(id, -id);
    if (id % 3 == 0) ids.Erase(id - 7 * 50);
    ASSERT_TRUE(ids.Find(id)) << id;
    ASSERT_EQ(*ids.Find(id), -id);
    if (id % 3 == 0) { ASSERT_FALSE(ids.Find(id - 7 * 50)) << id; }
  }
  EXPECT_EQ(ids.Size(), 300u);
  EXPECT_EQ(ids.Weight(), 300u);
}

// Full caches keep what was used lately instead of emptying themselves, within
// their memory, and pack a guest's row and pages small enough that a million fit in
// the default 160 MiB.
TEST(Caches, AFullCacheKeepsItsWorkingSet) {
  constexpr size_t kBytes = size_t{2} << 20;
  PlayerCache players(kBytes);
  SessionCache sessions(kBytes);
  for (int64_t id = 1; id <= 60'000; ++id) {
    Player p;
    p.id = id;
    p.nickname = "Player " + std::to_string(id);
    p.os = "Android";
    p.hints = 30;
    p.stars_total = static_cast<int>(id % 1800);
    p.level_top = static_cast<int>(id % 600);
    p.time_total = 12000.25 + static_cast<double>(id);
    p.created_at = p.login_at = p.level_reach_at = p.win_reach_at = 1'800'000'000 + id;
    players.Put(p);
    players.FillPages(id, 1000, {{0, 600}, {1, 17}}, players.Generations());
    sessions.Fill(TokenDigest("token-" + std::to_string(id)), {id, "seed-" + std::to_string(id), 0, 0},
                  sessions.Generation());
    // Players 1 to 100 are in use all along.
    if (id <= 100) continue;
    const int64_t hot = 1 + id % 100;
    EXPECT_TRUE(players.Find(hot)) << id;
    EXPECT_TRUE(players.FindPages(hot, 1000)) << id;
    EXPECT_TRUE(sessions.Find(TokenDigest("token-" + std::to_string(hot)))) << id;
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(players.Weight(), kBytes * 9 / 10);
  EXPECT_LE(players.Weight(), kBytes + PlayerCache::kShards);
  EXPECT_GT(sessions.Weight(), kBytes * 9 / 10);
  EXPECT_LE(sessions.Weight(), kBytes + 64);
  EXPECT_GE(players.Size(), kBytes / 160) << "bytes a player: " << players.Weight() / players.Size();
  EXPECT_GE(sessions.Size(), kBytes / 128) << "bytes a session: " << sessions.Weight() / sessions.Size();
}

// Every field of a player and its pages comes back from the packed form as it was.
TEST(PlayerCache, PacksEveryFieldAsItWas) {
  Player bound;
  bound.id = 1'234'567'890'123;
  bound.nickname = std::string("N\0\xff", 3) + std::string(300, 'x');
  bound.image_name = "p-0123456789abcdef";
  bound.os = "iOS";
  bound.country = "JP";
  bound.hints = -5;
  bound.admin = true;
  bound.remove_ad_flag = 2;
  bound.remove_ad_time = -1;
  bound.remove_ad_day = 3;
  bound.login_name = "ann@example.com";
  bound.key_hash = "$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA";
  bound.created_at = INT64_MIN;
  bound.login_at = INT64_MAX;
  bound.free_hint_day = 20'000;
  bound.free_hint_count = 9;
  bound.stars_total = 1800;
  bound.level_top = 600;
  bound.time_total = 0.1 + 0.2;
  bound.level_reach_at = 1'800'000'000;
  bound.wins = 77;
  bound.win_time = 1e-300;
  bound.win_reach_at = 42;
  bound.cleared_count = 599;
  const std::vector<PlayerCache::Entry> cases = {
      {bound, 0, std::nullopt},
      {Player{}, 1000, std::vector<PageCount>{{0, 1000}, {2, 1}}},
      {std::nullopt, 500, std::vector<PageCount>{}},
  };
  for (const auto& entry : cases) {
    const PackedBytes packed = PlayerCache::Pack(entry);
    const PlayerCache::Entry back = PlayerCache::Unpack(packed.View());
    ASSERT_EQ(back.player.has_value(), entry.player.has_value());
    if (entry.player) {
      const Player& a = *entry.player;
      const Player& b = *back.player;
      EXPECT_EQ(std::tie(a.id, a.nickname, a.image_name, a.os, a.country, a.hints, a.admin, a.remove_ad_flag,
                         a.remove_ad_time, a.remove_ad_day, a.login_name, a.key_hash, a.created_at, a.login_at),
                std::tie(b.id, b.nickname, b.image_name, b.os, b.country, b.hints, b.admin, b.remove_ad_flag,
                         b.remove_ad_time, b.remove_ad_day, b.login_name, b.key_hash, b.created_at, b.login_at));
      EXPECT_EQ(std::tie(a.free_hint_day, a.free_hint_count, a.stars_total, a.level_top, a.time_total,
                         a.level_reach_at, a.wins, a.win_time, a.win_reach_at, a.cleared_count),
                std::tie(b.free_hint_day, b.free_hint_count, b.stars_total, b.level_top, b.time_total,
                         b.level_reach_at, b.wins, b.win_time, b.win_reach_at, b.cleared_count));
    }
    ASSERT_EQ(back.pages.has_value(), entry.pages.has_value());
    if (entry.pages) {
      EXPECT_EQ(back.page_size, entry.page_size);
      ASSERT_EQ(back.pages->size(), entry.pages->size());
      for (size_t i = 0; i < entry.pages->size(); ++i) {
        EXPECT_EQ((*back.pages)[i].page, (*entry.pages)[i].page);
        EXPECT_EQ((*back.pages)[i].cleared, (*entry.pages)[i].cleared);
      }
    }
  }
}

}  // namespace
}  // namespace quellor::server::testing
