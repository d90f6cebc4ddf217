// The operators' endpoints: /metrics in the Prometheus text format with the counts of
// what was asked, and /healthz and /metrics only where operators are meant to reach.

#include <gtest/gtest.h>

#include "server_client.h"

namespace quellor::server::testing {
namespace {

using Metrics = ServerTest;

// The value of one sample line ("name{labels} value"); -1 when it is not there.
double Sample(const std::string& text, const std::string& series) {
  const size_t at = text.find("\n" + series + " ");
  if (at == std::string::npos) return -1;
  return std::stod(text.substr(at + series.size() + 2));
}

TEST_F(Metrics, CountRequestsLatencyCachesAndRefusedRecords) {
  const std::string s = LoginGuest("phone");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Send<TRet_Title_Data>(Port(), s, TReq_Title_Data{}));
  EXPECT_EQ(StatusOf(Port(), "no such session", TReq_Title_Data{}), 401u);
  TReq_Update_LeaderBoard bad;
  bad.Level = 1;
  bad.Star = 3;
  bad.Play_Time = 5.0f;
  bad.Game_Data = std::string("hello");
  EXPECT_EQ(StatusOf(Port(), s, bad), 400u);

  // Refused by the front before any route: header fields too large, a body too large.
  EXPECT_EQ(HttpExchange(Port(), "GET", "/", "", "", {{"X-Filler", std::string(20000, 'a')}}).status, 431u);
  EXPECT_EQ(HttpExchange(Port(), "POST", "/", "application/x-www-form-urlencoded", std::string(100000, 'a')).status,
            413u);

  const HttpReply reply = HttpExchange(server_->AdminPort(), "GET", "/metrics");
  ASSERT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.headers.at("content-type"), "text/plain; version=0.0.4; charset=utf-8");
  const std::string& m = reply.body;
  EXPECT_EQ(Sample(m, R"(quellor_requests_total{command="TReq_Title_Data",status="200"})"), 3);
  EXPECT_EQ(Sample(m, R"(quellor_requests_total{command="TReq_Login",status="200"})"), 1);
  EXPECT_EQ(Sample(m, R"(quellor_requests_total{command="refused_command",status="401"})"), 1);
  EXPECT_EQ(Sample(m, R"(quellor_requests_total{command="TReq_Update_LeaderBoard",status="400"})"), 1);
  EXPECT_EQ(Sample(m, R"(quellor_requests_total{command="refused_request",status="431"})"), 1);
  EXPECT_EQ(Sample(m, R"(quellor_requests_total{command="refused_request",status="413"})"), 1);
  EXPECT_EQ(Sample(m, R"(quellor_request_seconds_bucket{command="TReq_Title_Data",le="+Inf"})"), 3);
  EXPECT_EQ(Sample(m, R"(quellor_request_seconds_count{command="TReq_Title_Data"})"), 3);
  EXPECT_GT(Sample(m, R"(quellor_request_seconds_sum{command="TReq_Title_Data"})"), 0);
  EXPECT_EQ(Sample(m, R"(quellor_refused_records_total{reason="result with a malformed move record"})"), 1);
  EXPECT_EQ(Sample(m, R"(quellor_lane_queued{lane="slow"})"), 0);
  EXPECT_EQ(Sample(m, R"(quellor_lane_refused_total{lane="write"})"), 0);
  // Title data reads the player from the cache, its sessions too after the first.
  EXPECT_GE(Sample(m, R"(quellor_cache_lookups_total{cache="player",outcome="hit"})"), 3);
  EXPECT_GE(Sample(m, R"(quellor_cache_lookups_total{cache="session",outcome="hit"})"), 3);
  EXPECT_EQ(Sample(m, "quellor_database_failures_total"), 0);
  // Buckets count up to +Inf: each is at least the one before.
  double last = 0;
  for (const double bound : {0.0001, 0.001, 0.01, 0.1, 1.0}) {
    char series[128];
    std::snprintf(series, sizeof series, R"(quellor_request_seconds_bucket{command="TReq_Title_Data",le="%.9g"})",
                  bound);
    const double n = Sample(m, series);
    EXPECT_GE(n, last) << series;
    last = n;
  }
}

class AdminAddress : public ServerTest {
 protected:
  void Configure(GameServerSettings& s) override {
    s.admin_host = "127.0.0.1";
    s.admin_port = 0;
  }
};

TEST_F(AdminAddress, OnlyTheOperatorsAddressAnswersHealthAndMetrics) {
  ASSERT_NE(server_->AdminPort(), 0);
  ASSERT_NE(server_->AdminPort(), Port());
  EXPECT_EQ(HttpExchange(Port(), "GET", "/metrics").status, 404u);
  EXPECT_EQ(HttpExchange(Port(), "GET", "/healthz").status, 404u);
  EXPECT_FALSE(LoginGuest("phone").empty());  // the game's commands stay where they were
  const HttpReply health = HttpExchange(server_->AdminPort(), "GET", "/healthz");
  EXPECT_EQ(health.status, 200u);
  EXPECT_EQ(health.body, "ok\n");
  const HttpReply metrics = HttpExchange(server_->AdminPort(), "GET", "/metrics");
  EXPECT_EQ(metrics.status, 200u);
  EXPECT_EQ(Sample(metrics.body, R"(quellor_requests_total{command="TReq_Login",status="200"})"), 1);
  EXPECT_EQ(Sample(metrics.body, R"(quellor_requests_total{command="healthz",status="200"})"), 1);
  EXPECT_EQ(HttpExchange(server_->AdminPort(), "POST", "/", "application/x-www-form-urlencoded", "a=b").status, 404u);
}

// Without an operators' address, a game address on loopback (perhaps a local reverse
// proxy's upstream) or a public one alike never answers health or metrics: they get a
// loopback port of their own.
class DefaultAddress : public ServerTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void Configure(GameServerSettings& s) override { s.listen_host = GetParam(); }
};

TEST_P(DefaultAddress, HealthAndMetricsAreOnAPortOfTheirOwn) {
  ASSERT_NE(server_->AdminPort(), 0);
  ASSERT_NE(server_->AdminPort(), Port());
  EXPECT_EQ(server_->AdminHost(), "127.0.0.1");
  for (const char* path : {"/metrics", "/healthz"}) {
    EXPECT_EQ(HttpExchange(Port(), "GET", path).status, 404u) << path;
    EXPECT_EQ(HttpExchange(server_->AdminPort(), "GET", path).status, 200u) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(GameAddresses, DefaultAddress, ::testing::Values("127.0.0.1", "0.0.0.0"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Loopback" : "Public"); });

}  // namespace
}  // namespace quellor::server::testing
