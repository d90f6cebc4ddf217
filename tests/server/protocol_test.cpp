// The front door: forms, envelopes, sessions, limits and the plain GET routes.

#include <gtest/gtest.h>

#include <thread>

#include "core/zuvo.h"
#include "server/image_codec.h"
#include "server/reply_deflater.h"
#include "server_client.h"

namespace quellor::server::testing {
namespace {

using Protocol = ServerTest;

// Takes the Cmd as ready text, so a test can send broken JSON or repeated keys, which the typed
// request structs could not express.
std::string UrlForm(const std::string& app, const std::string& session, const std::string& cmd) {
  return quellor::wire::Url_Encode_Form({{"AppId", app}, {"Session_Id", session}, {"Cmd", cmd}});
}

const std::string kLogin = R"({"Device_Id":"d1","Cmd_Id":"TClient_Service","Job_Id":"TReq_Login"})";
const std::string kTitle = R"({"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Title_Data"})";

// Posts a login by hand and undoes the reply layer by layer, zlib first, then the envelope. The
// ASSERTs stop the test before a missing layer is dereferenced.
TEST_F(Protocol, ReplyIsAZlibEnvelopeOfTheReply) {
  const auto reply = HttpExchange(Port(), "POST", "/", "application/x-www-form-urlencoded",
                                 UrlForm("TQuellor", "", kLogin));
  ASSERT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.headers.at("content-type"), "application/octet-stream");
  const auto text = quellor::wire::Inflate(reply.body);
  ASSERT_TRUE(text);
  const auto envelope = quellor::wire::Decode_Envelope(*text);
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->Cmd_Id, "TClient_Service");
  EXPECT_EQ(envelope->Job_Id, "TRet_Login");
  EXPECT_TRUE(envelope->Cmd.is_object());
}

// Pairs each kind of bad request with its status: 400 for malformed input, 404 for an unknown
// service or job, 401 for a missing or unknown session. The rows about unknown jobs and services
// carry a real session, so that a 401 cannot hide their 404.
TEST_F(Protocol, BadInputGetsItsStatus) {
  const std::string session = LoginGuest("d1");
  const std::string form = "application/x-www-form-urlencoded";
  struct {
    const char* what;
    std::string type, body;
    unsigned status;
  } cases[] = {
      {"not a form", "application/json", kTitle, 400},
      {"broken escape", form, "AppId=TQuellor&Session_Id=&Cmd=%zz", 400},
      {"unknown AppId", form, UrlForm("Other", session, kTitle), 400},
      {"no Cmd", form, quellor::wire::Url_Encode_Form({{"AppId", "TQuellor"}, {"Session_Id", session}}), 400},
      {"Cmd not JSON", form, UrlForm("TQuellor", session, "{nope"), 400},
      {"Cmd not an object", form, UrlForm("TQuellor", session, "[1]"), 400},
      {"a key twice", form,
       UrlForm("TQuellor", session, R"({"Page":0,"Page":2,"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Level_Page_Data"})"),
       400},
      {"Job_Id twice", form,
       UrlForm("TQuellor", session, R"({"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Login","Job_Id":"TReq_Title_Data"})"),
       400},
      {"nested too deep", form,
       UrlForm("TQuellor", session,
               R"({"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Title_Data","x":)" + std::string(100, '[') +
                   std::string(100, ']') + "}"),
       400},
      {"no Job_Id", form, UrlForm("TQuellor", session, R"({"Cmd_Id":"TTitle_Service"})"), 400},
      {"wrong field type", form,
       UrlForm("TQuellor", session, R"({"Page":"zero","Cmd_Id":"TTitle_Service","Job_Id":"TReq_Level_Page_Data"})"),
       400},
      {"unknown Job_Id", form, UrlForm("TQuellor", session, R"({"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Nope"})"),
       404},
      {"unknown Cmd_Id", form, UrlForm("TQuellor", session, R"({"Cmd_Id":"TShop","Job_Id":"TReq_Title_Data"})"), 404},
      {"a reply posted", form, UrlForm("TQuellor", session, R"({"Cmd_Id":"TTitle_Service","Job_Id":"TRet_Title_Data"})"),
       404},
      {"no session", form, UrlForm("TQuellor", "", kTitle), 401},
      {"unknown session", form, UrlForm("TQuellor", "not-a-session", kTitle), 401},
      {"login without device", form,
       UrlForm("TQuellor", "", R"({"Cmd_Id":"TClient_Service","Job_Id":"TReq_Login"})"), 400},
  };
  for (const auto& c : cases) {
    const auto reply = HttpExchange(Port(), "POST", "/", c.type, c.body);
    EXPECT_EQ(reply.status, c.status) << c.what;
  }
  // The session still works: nothing above changed it.
  EXPECT_TRUE(Send<TRet_Title_Data>(Port(), session, TReq_Title_Data{}));
}

// Tries both sides of the length limit: 128 characters log in, 0 and 129 do not. The last two rows
// are short enough and are refused for their characters, a tab and the two UTF-8 bytes of an
// accented letter.
TEST_F(Protocol, DeviceIdMustBePrintableAndShort) {
  struct {
    std::string device;
    unsigned status;
  } cases[] = {{"a", 200}, {std::string(128, 'x'), 200}, {"", 400}, {std::string(129, 'x'), 400},
               {"tab\there", 400}, {"caf\xc3\xa9", 400}};
  for (const auto& c : cases) {
    TReq_Login req;
    req.Device_Id = c.device;
    EXPECT_EQ(StatusOf(Port(), "", req), c.status) << c.device;
  }
}

TEST_F(Protocol, OversizedBodiesGet413) {
  const std::string session = LoginGuest("d1");
  TReq_Update_ProFile big;
  // A nickname of 70 * 1024 = 71680 characters is too much for a request without image data; with
  // 5 MiB of image data the same request is over as well.
  big.NickName = std::string(70 * 1024, 'n');
  EXPECT_EQ(StatusOf(Port(), session, big), 413u);
  EXPECT_EQ(StatusOf(Port(), session, big, std::string(5 * 1024 * 1024, 'x')), 413u);
  // Here the body is empty and a header of 9000 characters is what is too large, hence 431 instead
  // of 413.
  const auto reply = HttpExchange(Port(), "POST", "/", "application/x-www-form-urlencoded", "",
                                 {{"X-Filler", std::string(9000, 'h')}});
  EXPECT_EQ(reply.status, 431u);
}

// Moves the fixture's clock, in seconds, instead of sleeping, and tells two limits apart: time
// since the last use and time since login.
TEST_F(Protocol, SessionsExpireWhenIdleAndWithAge) {
  const std::string session = LoginGuest("d1");
  now_ += 29LL * 24 * 3600;
  EXPECT_TRUE(Send<TRet_Title_Data>(Port(), session, TReq_Title_Data{}));  // and touched
  // Day 58 since login passes because the request on day 29 restarted the idle time. The next step
  // then leaves 31 days without a request.
  now_ += 29LL * 24 * 3600;
  EXPECT_TRUE(Send<TRet_Title_Data>(Port(), session, TReq_Title_Data{}));
  now_ += 31LL * 24 * 3600;
  EXPECT_EQ(StatusOf(Port(), session, TReq_Title_Data{}), 401u);  // idle too long

  const std::string young = LoginGuest("d2");
  // A request every 29 days keeps the idle limit away. The twelfth comes at 12 * 29 = 348 days and
  // passes; the next, at 377, is again 29 days idle, so its refusal is due to age.
  for (int i = 0; i < 12; ++i) {
    now_ += 29LL * 24 * 3600;
    ASSERT_EQ(StatusOf(Port(), young, TReq_Title_Data{}), 200u) << i;
  }
  now_ += 29LL * 24 * 3600;  // 377 days since login
  EXPECT_EQ(StatusOf(Port(), young, TReq_Title_Data{}), 401u);
}

// Both logins use the same Device_Id; the second must end the first session while its own works.
TEST_F(Protocol, ANewLoginOfTheDeviceReplacesItsSession) {
  const std::string first = LoginGuest("d1");
  const std::string second = LoginGuest("d1");
  EXPECT_NE(first, second);
  EXPECT_EQ(StatusOf(Port(), first, TReq_Title_Data{}), 401u);
  EXPECT_EQ(StatusOf(Port(), second, TReq_Title_Data{}), 200u);
}

// The session is valid and the request normally passes; the one byte of image data attached makes
// it a 400.
TEST_F(Protocol, ImageDataOnlyWithTheProfile) {
  const std::string session = LoginGuest("d1");
  EXPECT_EQ(StatusOf(Port(), session, TReq_Title_Data{}, std::string("x")), 400u);
}

// The admin port answers /healthz, the other port is asked for the rest. 405 marks a known path
// with the wrong method, 404 a path or picture name that leads nowhere.
TEST_F(Protocol, GetRoutes) {
  EXPECT_EQ(HttpExchange(server_->AdminPort(), "GET", "/healthz").status, 200u);
  EXPECT_EQ(HttpExchange(Port(), "GET", "/").status, 405u);
  EXPECT_EQ(HttpExchange(server_->AdminPort(), "PUT", "/healthz").status, 405u);
  EXPECT_EQ(HttpExchange(Port(), "GET", "/nothing").status, 404u);
  EXPECT_EQ(HttpExchange(Port(), "GET", "/pictures/0/landscape_99.png").status, 404u);
  EXPECT_EQ(HttpExchange(Port(), "GET", "/pictures/0/../x.png").status, 404u);
  EXPECT_EQ(HttpExchange(Port(), "GET", "/profile/nobody.png").status, 404u);
}

// Follows a picture from the play reply to the client's cache: decode the board, fetch its
// Png_Url, then ask again with the etag received.
TEST_F(Protocol, ThePlayedLevelsPictureIsServedWithValidators) {
  const std::string session = LoginGuest("d1");
  TReq_Play_Game play;
  play.Level = 7;
  play.Challenger_Id = -1;
  auto ret = Send<TRet_Play_Game>(Port(), session, play);
  ASSERT_TRUE(ret);
  ASSERT_EQ(ret->Cmd_State, 2);
  TZuvo zuvo;
  zuvo.Decode_Data(ret->Data);
  EXPECT_FALSE(zuvo.Pa_ary.empty());
  const std::string prefix = server_->Url();
  // rfind from position 0 can match just at the start, so this checks that the URL begins with the
  // server's own; the rest is the path HttpExchange takes.
  ASSERT_EQ(zuvo.Png_Url.rfind(prefix, 0), 0u) << zuvo.Png_Url;
  const std::string path = zuvo.Png_Url.substr(prefix.size());
  const auto picture = HttpExchange(Port(), "GET", path);
  ASSERT_EQ(picture.status, 200u) << path;
  EXPECT_EQ(picture.headers.at("content-type"), "image/png");
  EXPECT_TRUE(DecodePicture(picture.body, 4096));
  const std::string etag = picture.headers.at("etag");
  EXPECT_FALSE(picture.headers.at("cache-control").empty());
  const auto again = HttpExchange(Port(), "GET", path, "", "", {{"If-None-Match", etag}});
  EXPECT_EQ(again.status, 304u);
  EXPECT_TRUE(again.body.empty());
}

// Two threads, each with its own device and session, clear levels 1 to 6 and read the leaderboard
// in between. They count failures in an atomic, checked after the joins.
TEST_F(Protocol, TwoClientsAtOnce) {
  constexpr int kClients = 2;
  constexpr int kRounds = 6;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int c = 0; c < kClients; ++c) {
    // c is captured by value, since the loop changes it while the thread may still be starting.
    threads.emplace_back([&, c] {
      const std::string session = LoginGuest("client-" + std::to_string(c));
      if (session.empty()) ++failures;
      for (int level = 1; level <= kRounds; ++level) {
        auto ret = Clear(session, level, 3, 10.0f + level);
        if (!ret) ++failures;
        TReq_LeaderBoard_Data row;
        row.Idx = 0;
        if (!Send<TRet_LeaderBoard_Data>(Port(), session, row)) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  // Logging in again as client-0 opens a new session but must find the thread's progress: 6 levels
  // with 3 stars each make 18.
  const std::string session = LoginGuest("client-0");
  auto title = Send<TRet_Title_Data>(Port(), session, TReq_Title_Data{});
  ASSERT_TRUE(title);
  EXPECT_EQ(title->Total_LeaderBoard_User_Count, kClients);
  EXPECT_EQ((*title->Level_Page_Data_ary)[0].Level_Pass_CC, kRounds);
  EXPECT_EQ(title->Owner_LeaderBoard_User_Data->Star, 3 * kRounds);
}

}  // namespace
}  // namespace quellor::server::testing

namespace quellor::server::testing {
namespace {

// 500 bytes must come out longer than they went in, 20000 equal bytes shorter than 2000, so the
// switch to compression lies between those sizes. The empty reply must survive the round trip too.
TEST(ReplyDeflater, SmallRepliesStoredLargeOnesCompressed) {
  const std::string small(500, 'a');
  const std::string large(20000, 'a');
  const std::string small_z = DeflateReply(small);
  const std::string large_z = DeflateReply(large);
  EXPECT_EQ(quellor::wire::Inflate(small_z), small);
  EXPECT_EQ(quellor::wire::Inflate(large_z), large);
  EXPECT_GT(small_z.size(), small.size());  // stored: header, block, checksum
  EXPECT_LT(large_z.size(), large.size() / 10);
  EXPECT_EQ(quellor::wire::Inflate(DeflateReply("")), "");
}

}  // namespace
}  // namespace quellor::server::testing
