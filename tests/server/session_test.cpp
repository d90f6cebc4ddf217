// Sessions through the account service on a real database: a replaced session is
// never trusted again, touches stay off the request path, and the caches keep their
// working set when full.

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "server/account_service.h"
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

// Full caches keep what was used lately instead of emptying themselves.
TEST(Caches, AFullCacheKeepsItsWorkingSet) {
  constexpr size_t kCapacity = 6400;
  PlayerCache players(kCapacity);
  SessionCache sessions(kCapacity);
  for (int64_t id = 1; id <= 4 * static_cast<int64_t>(kCapacity); ++id) {
    Player p;
    p.id = id;
    players.Put(p);
    sessions.Fill("digest-" + std::to_string(id), {id, "d", 0, 0}, sessions.Generation());
    // Players 1 to 100 are in use all along.
    if (id <= 100) continue;
    const int64_t hot = 1 + id % 100;
    EXPECT_TRUE(players.Find(hot)) << id;
    EXPECT_TRUE(sessions.Find("digest-" + std::to_string(hot))) << id;
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(players.Size(), kCapacity * 9 / 10);
  EXPECT_LE(players.Size(), kCapacity + 64);
  EXPECT_GT(sessions.Size(), kCapacity * 9 / 10);
  EXPECT_LE(sessions.Size(), kCapacity + 64);
}

}  // namespace
}  // namespace quellor::server::testing
