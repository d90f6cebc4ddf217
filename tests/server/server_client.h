#pragma once
// A small HTTP client for the server's tests: real requests on a loopback port,
// every one bounded in time, and typed commands in the game's own form.

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "net/wire/cmd_catalogue.h"
#include "net/wire/form_data.h"
#include "net/wire/www_data.h"
#include "server/game_server.h"
#include "tests/server/play_simulator.h"

namespace quellor::server::testing {

struct HttpReply {
  unsigned status = 0;  // 0: no answer
  std::string body;
  std::map<std::string, std::string> headers;  // lower-case names
};

// One request on a fresh connection; gives up after timeout_ms.
HttpReply HttpExchange(uint16_t port, const std::string& method, const std::string& target,
                        const std::string& content_type = "", const std::string& body = "",
                        const std::map<std::string, std::string>& headers = {}, int timeout_ms = 20000);

// The same to another address (a host in a network namespace of the test's own).
HttpReply HttpExchangeAt(const std::string& host, uint16_t port, const std::string& method, const std::string& target,
                         const std::string& content_type = "", const std::string& body = "",
                         const std::map<std::string, std::string>& headers = {}, int timeout_ms = 20000);

// The form a game posts: urlencoded, or multipart with an "ImageData" file part.
std::pair<std::string, std::string> CommandForm(const std::string& session, const std::string& cmd_json,
                                                const std::optional<std::string>& image);

// Posts a command; on 200, *cmd is the reply envelope's Cmd and *job its Job_Id.
unsigned PostCommand(uint16_t port, const std::string& session, const std::string& cmd_json,
                     const std::optional<std::string>& image, std::string* job, std::string* cmd);

unsigned PostCommandAt(const std::string& host, uint16_t port, const std::string& session, const std::string& cmd_json,
                       const std::optional<std::string>& image, std::string* job, std::string* cmd);

template <class TRet, class TReq>
std::optional<TRet> Send(uint16_t port, const std::string& session, const TReq& req,
                         const std::optional<std::string>& image = std::nullopt) {
  std::string job, cmd;
  const unsigned status = PostCommand(port, session, quellor::wire::Encode(req), image, &job, &cmd);
  EXPECT_EQ(status, 200u) << TReq::kJob_Id;
  if (status != 200) return std::nullopt;
  EXPECT_EQ(job, TRet::kJob_Id);
  auto ret = quellor::wire::Decode<TRet>(cmd);
  EXPECT_TRUE(ret) << cmd;
  return ret;
}

template <class TReq>
unsigned StatusOf(uint16_t port, const std::string& session, const TReq& req,
                  const std::optional<std::string>& image = std::nullopt) {
  std::string job, cmd;
  return PostCommand(port, session, quellor::wire::Encode(req), image, &job, &cmd);
}

// A connected socket of the test's own, for what a client library would not send;
// its reads give up after two seconds instead of hanging.
struct RawClient {
  explicit RawClient(uint16_t port);
  void Send(const std::string& text);
  // What arrives until `until` is in it, the connection ends, or two seconds pass.
  std::string Read(const std::string& until);
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::socket socket;
};

// A play of the level as the game would record it, ending with these stars at
// (about) this time.
SimPlay GenuinePlay(int level, int stars, float time);

// A server's settings for a test: a free loopback port, that database, the cheapest
// key hashing, two HTTP threads.
GameServerSettings QuickServerSettings(const std::filesystem::path& database);

// A server on a free loopback port with its own database, the cheapest key hashing
// and a clock the test moves.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual void Configure(GameServerSettings&) {}

  uint16_t Port() const { return server_->Port(); }
  // A guest login of that device; the session id.
  std::string LoginGuest(const std::string& device, int* player_id = nullptr);
  // Plays and submits a level; the reply of the submission.
  std::optional<TRet_Update_LeaderBoard> Clear(const std::string& session, int level, int stars, float time,
                                               int challenger = -1, int game_state = 0);

  static std::string Record(float complete_time);

  std::filesystem::path dir_;
  std::atomic<int64_t> now_{1'800'000'000};
  std::unique_ptr<GameServer> server_;
};

}  // namespace quellor::server::testing
