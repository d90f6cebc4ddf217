// Where the work runs: writers wait for the database on a lane of their own, so a
// stalled disk holds up no read, health check or refusal; a stop refuses what is
// still queued instead of working through it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>
#include <thread>

#include "server/picture_maker.h"
#include "server_client.h"

namespace quellor::server::testing {
namespace {

// One HTTP thread, and writers that wait long for a locked database.
class Lanes : public ServerTest {
 protected:
  void Configure(GameServerSettings& s) override {
    s.http.threads = 1;
    s.sqlite.busy_timeout_ms = 8000;
    s.slow_threads = 1;
  }
};

TEST_F(Lanes, AStalledDatabaseHoldsUpNoReadHealthCheckOrRefusal) {
  const std::string session = LoginGuest("phone");
  ASSERT_FALSE(session.empty());
  ASSERT_TRUE(Send<TRet_Title_Data>(Port(), session, TReq_Title_Data{}));

  // Another process holds the database's write lock, as a disk that stopped would.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "test.sqlite").string().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::vector<std::future<unsigned>> writers;
  for (int i = 0; i < 3; ++i)
    writers.push_back(std::async(std::launch::async, [&] {
      TReq_Use_Hint hint;
      hint.Use_Hint = 1;
      return StatusOf(Port(), session, hint);
    }));
  // Each writer is on a write thread, waiting for the lock.
  for (int i = 0; i < 5000 && server_->RunningWrites() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(server_->RunningWrites(), 3);

  EXPECT_EQ(HttpExchange(server_->AdminPort(), "GET", "/healthz", "", "", {}, 3000).status, 200u);
  std::string job, cmd;
  EXPECT_EQ(PostCommand(Port(), session, quellor::wire::Encode(TReq_Title_Data{}), std::nullopt, &job, &cmd), 200u);
  TReq_LeaderBoard_Data row;
  row.Idx = 0;
  EXPECT_EQ(StatusOf(Port(), session, row), 200u);
  EXPECT_EQ(StatusOf(Port(), "not a session", TReq_Title_Data{}), 401u);
  for (auto& w : writers) EXPECT_EQ(w.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  for (auto& w : writers) EXPECT_EQ(w.get(), 200u);  // and then they are written
}

TEST_F(Lanes, AStopRefusesTheQueuedSlowWork) {
  constexpr int kRequests = 12;
  std::vector<std::future<HttpReply>> replies;
  for (int i = 0; i < kRequests; ++i)
    replies.push_back(std::async(std::launch::async, [&, i] {
      return HttpExchange(Port(), "GET", "/pictures/0/" + PictureMaker::Name(i) + ".png");
    }));
  // Each picture's first drawing is slow work; one thread draws, the rest wait.
  for (int i = 0; i < 2000 && server_->QueuedSlowWork() < kRequests / 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(server_->QueuedSlowWork(), kRequests / 2);
  server_->Stop();
  int drawn = 0, refused = 0;
  for (auto& r : replies) {
    const HttpReply reply = r.get();
    drawn += reply.status == 200 ? 1 : 0;
    refused += reply.status == 503 ? 1 : 0;
  }
  EXPECT_EQ(drawn + refused, kRequests);  // every client has its answer
  EXPECT_GE(refused, kRequests / 2);      // the queued ones were not drawn first
}

}  // namespace
}  // namespace quellor::server::testing
