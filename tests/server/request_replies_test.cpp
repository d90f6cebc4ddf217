// Commands sent again with their request id: answered with the first reply, run once.

#include <gtest/gtest.h>

#include "server/request_replies.h"
#include "server_client.h"

namespace quellor::server::testing {
namespace {

using Replies = ServerTest;

// The reply's bytes of a command sent with a request id.
HttpReply PostWithId(uint16_t port, const std::string& session, const std::string& cmd_json,
                     const std::string& request_id) {
  const auto fields = quellor::wire::Cmd_Form_Fields(session, cmd_json, request_id);
  return HttpExchange(port, "POST", "/", "application/x-www-form-urlencoded", quellor::wire::Url_Encode_Form(fields));
}

std::optional<TRet_Use_Hint> HintReply(const HttpReply& reply) {
  if (reply.status != 200) return std::nullopt;
  const auto text = quellor::wire::Inflate(reply.body);
  const auto envelope = text ? quellor::wire::Decode_Envelope(*text) : std::nullopt;
  if (!envelope) return std::nullopt;
  return quellor::wire::Decode<TRet_Use_Hint>(quellor::wire::Cmd_Text(envelope->Cmd));
}

TEST_F(Replies, ARepeatedRequestIdIsAnsweredAlikeAndChargedOnce) {
  const std::string s = LoginGuest("a");
  TReq_Use_Hint spend;
  spend.Use_Hint = 10;
  const std::string json = quellor::wire::Encode(spend);
  // Starting balance 30: the id sent each time, and the balance each reply shows.
  struct Step {
    std::string id;
    int hints;
  };
  const Step steps[] = {{"0123456789abcdef-1", 20}, {"0123456789abcdef-1", 20}, {"0123456789abcdef-2", 10},
                        {"0123456789abcdef-1", 20}, {"0123456789abcdef-2", 10}, {"", 0}};
  std::string first_bytes;
  for (const auto& step : steps) {
    const HttpReply reply = step.id.empty() ? HttpReply{} : PostWithId(Port(), s, json, step.id);
    if (step.id.empty()) {
      EXPECT_EQ(Send<TRet_Use_Hint>(Port(), s, spend)->Hints, step.hints);
      continue;
    }
    const auto ret = HintReply(reply);
    ASSERT_TRUE(ret) << step.id << " " << reply.status;
    EXPECT_EQ(ret->Hints, step.hints) << step.id;
    if (step.id == steps[0].id) {
      if (first_bytes.empty()) first_bytes = reply.body;
      EXPECT_EQ(reply.body, first_bytes);
    }
  }
}

TEST_F(Replies, AnotherPlayersIdOrADayLaterRunsAnew) {
  const std::string a = LoginGuest("a");
  const std::string b = LoginGuest("b");
  TReq_Use_Hint spend;
  spend.Use_Hint = 10;
  const std::string json = quellor::wire::Encode(spend);
  const std::string id = "fedcba9876543210";
  EXPECT_EQ(HintReply(PostWithId(Port(), a, json, id))->Hints, 20);
  EXPECT_EQ(HintReply(PostWithId(Port(), b, json, id))->Hints, 20);  // b's own id space
  now_ += RequestReplies::kKeepSeconds - 10;
  EXPECT_EQ(HintReply(PostWithId(Port(), a, json, id))->Hints, 20);
  now_ += 3600 + 20;  // past the day, and the hourly clean-up is due
  const std::string other = "0000000000000000";
  EXPECT_EQ(HintReply(PostWithId(Port(), a, json, other))->Hints, 10);
  EXPECT_EQ(HintReply(PostWithId(Port(), a, json, id))->Hints, 0);
}

TEST_F(Replies, ARefusedCommandKeepsNothingAndABadIdIsRefused) {
  const std::string s = LoginGuest("a");
  TReq_Use_Hint zero;
  zero.Use_Hint = 0;  // refused (400)
  TReq_Use_Hint spend;
  spend.Use_Hint = 10;
  const std::string id = "aaaaaaaaaaaaaaaa";
  EXPECT_EQ(PostWithId(Port(), s, quellor::wire::Encode(zero), id).status, 400u);
  // The id is free again: the next command under it runs.
  EXPECT_EQ(HintReply(PostWithId(Port(), s, quellor::wire::Encode(spend), id))->Hints, 20);
  for (const std::string& bad : std::vector<std::string>{"short", std::string(65, 'a'), "0123456789abcdef!"})
    EXPECT_EQ(PostWithId(Port(), s, quellor::wire::Encode(spend), bad).status, 400u) << bad;
}

}  // namespace
}  // namespace quellor::server::testing
