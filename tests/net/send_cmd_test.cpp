/*
 * Checks the command link from the sender's side: what a form holds, which replies can be used,
 * what reaches the event queue and the log, and how retries and the outbox behave. A test sends a
 * command, reads the post that the fixture's poster recorded, then finishes it through done,
 * Complete or Fail, so a reply comes exactly when the test hands it in. TSend_Cmd, TUsers and
 * TEventArgs are shared through static calls, which is why loops over cases clear the posts, the
 * events and the link before each one. The later Link tests add a clock moved by hand and an
 * outbox folder on disk.
 */
#include "net/send_cmd.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <numeric>

#include "net_fixture.h"

namespace {

using IDs = TEventArgs::IDs;
using quellor::wire::Deflate;
using quellor::wire::TForm_Field;

// Adds nothing to NetFixture; the type only gives these tests a suite name of their own.
class SendCmd : public NetFixture {};

TEST_F(SendCmd, FormCarriesAppIdSessionAndCmdInOrder) {
  TSend_Cmd::Send_Cmd(TReq_Title_Data{});
  ASSERT_EQ(poster->posts.size(), 1u);
  const auto& post = poster->posts[0].post;
  EXPECT_EQ(post.Url, "http://127.0.0.1:16901/");
  // Stops here on a wrong count, since the lines below index the fields. The first three are
  // compared whole; the fourth differs from run to run, so only its shape is checked.
  ASSERT_EQ(post.Fields.size(), 4u);
  EXPECT_EQ(std::vector<TForm_Field>(post.Fields.begin(), post.Fields.begin() + 3),
            (std::vector<TForm_Field>{{"AppId", "TQuellor"},
                                      {"Session_Id", ""},
                                      {"Cmd", R"({"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Title_Data"})"}}));
  // 128 random bits, as hex.
  EXPECT_EQ(post.Fields[3].Name, "Request_Id");
  // This check alone would also pass on an empty value; the size check after it rules that out. 32
  // hex digits of 4 bits each make the 128 bits.
  EXPECT_EQ(post.Fields[3].Value.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(post.Fields[3].Value.size(), 32u);
  // A copy, because the next Send_Cmd adds to posts and the reference post may not survive that.
  // Do not use post below this point.
  const std::string first_id = post.Fields[3].Value;
  EXPECT_FALSE(post.File);
  EXPECT_EQ(post.Connect_Timeout_Seconds, 10);
  EXPECT_EQ(post.Stall_Timeout_Seconds, 30);
  EXPECT_EQ(post.Max_Body_Bytes, 16u * 1024u * 1024u);

  // Session_Id() and Settings() hand out references, so assigning to them is enough for the next
  // Send_Cmd to use the new values.
  TSend_Cmd::Session_Id() = "s-1";
  TSend_Cmd::Settings().JSON_Server_Url = "https://game.example:16901/";
  // The length is given because the bytes are binary: two escaped ones and four letters make 6.
  // The second escape ends before the j, which is no hex digit.
  TSend_Cmd::Send_Cmd(TReq_Update_ProFile{}, std::string("\xFF\xD8jpeg", 6));
  const auto& with_image = poster->posts[1].post;
  EXPECT_EQ(with_image.Url, "https://game.example:16901/");
  EXPECT_EQ(with_image.Fields[1], (TForm_Field{"Session_Id", "s-1"}));
  EXPECT_NE(with_image.Fields[3].Value, first_id);
  ASSERT_TRUE(with_image.File);
  EXPECT_EQ(with_image.File->Name, "ImageData");
  EXPECT_EQ(with_image.File->File_Name, "ImageData");
  EXPECT_EQ(with_image.File->Content_Type, "application/octet-stream");
  EXPECT_EQ(with_image.File->Bytes, std::string("\xFF\xD8jpeg", 6));
}

// The host itself decides, not how the text begins: a name that merely starts with a loopback
// address is refused, and so is one with that address before an @, where it is user information.
// Every 127 address counts as loopback, but only with octets up to 255. Scheme and localhost match
// in either case.
TEST_F(SendCmd, OnlyHttpsOrLoopbackHttpIsPostedTo) {
  const struct {
    const char* url;
    bool allowed;
  } rows[] = {
      {"https://game.example:16901/", true},
      {"HTTPS://game.example/", true},
      {"http://127.0.0.1:16901/", true},
      {"http://127.3.4.5/", true},
      {"http://localhost:8080/", true},
      {"http://[::1]:16901/", true},
      {"http://game.example:16901/", false},
      {"http://127.0.0.1.evil.example/", false},
      {"http://127.0.0.1@evil.example/", false},
      {"https://user:pw@game.example/", false},
      {"http://1270.0.0.1/", false},
      {"http://127.0.0.256/", false},
      {"http://127.300.0.1:1/", false},
      {"HTTP://LOCALHOST:1/", true},
      {"ftp://127.0.0.1/", false},
      {"127.0.0.1:16901", false},
      {"", false},
  };
  for (const auto& row : rows) EXPECT_EQ(TSend_Cmd::Url_Allowed(row.url), row.allowed) << row.url;

  TSend_Cmd::Settings().JSON_Server_Url = "http://game.example/";
  TSend_Cmd::Send_Cmd(TReq_Title_Data{});
  // A refused address means no post at all, yet the caller still hears of it through the one event
  // that any lost request gives.
  EXPECT_TRUE(poster->posts.empty());
  EXPECT_EQ(Queued(), (std::vector<IDs>{IDs::Ret_Disconnect}));
}


// Each way a request or its reply can fail ends in exactly one Ret_Disconnect.
TEST_F(SendCmd, EveryFailureBecomesOneDisconnect) {
  // Would set Hints to 4 if it were dispatched. Each row starts with Hints at 1, so finding 1
  // afterwards shows that the bad reply changed nothing.
  const std::string hint_ok = R"({"Hints":4})";
  const struct {
    const char* what;
    bool completed;
    int status;
    std::string body;
  } rows[] = {
      {"refused connection", false, 0, ""},
      {"HTTP error status", true, 500, Body("TTitle_Service", "TRet_Use_Hint", hint_ok)},
      {"not found", true, 404, Body("TTitle_Service", "TRet_Use_Hint", hint_ok)},
      {"body that is not zlib", true, 200, R"({"Cmd_Id":"TTitle_Service"})"},
      {"zlib that is not JSON", true, 200, Deflate("<html>busy</html>")},
      {"zlib of a JSON array", true, 200, Deflate("[1,2]")},
      {"envelope without Cmd", true, 200,
       Deflate(R"({"Cmd_Id":"TTitle_Service","Job_Id":"TRet_Use_Hint"})")},
      {"envelope with a null Cmd", true, 200,
       Deflate(R"({"Cmd_Id":"TTitle_Service","Job_Id":"TRet_Use_Hint","Cmd":null})")},
      {"unknown Cmd_Id", true, 200, Body("TOther_Service", "TRet_Use_Hint", hint_ok)},
      {"unknown Job_Id", true, 200, Body("TTitle_Service", "TRet_Use_Hints", hint_ok)},
      {"request job id in a reply", true, 200, Body("TTitle_Service", "TReq_Use_Hint", hint_ok)},
      {"handler cannot read its reply", true, 200,
       Body("TTitle_Service", "TRet_Use_Hint", R"({"Hints":"four"})")},
      {"Cmd that is not an object", true, 200, Body("TTitle_Service", "TRet_Use_Hint", "[4]")},
  };
  for (const auto& row : rows) {
    // Keeps the rows apart: posts[0] must be this row's request, and the queue must hold this
    // row's event alone.
    TEventArgs::Reset();
    poster->posts.clear();
    Fresh_Link();
    TUsers::Instance().Hints = 1;
    TSend_Cmd::Send_Cmd(TReq_Use_Hint{});
    ASSERT_EQ(poster->posts.size(), 1u);
    // The fourth value, passing, is false, so even the refused connection is given up at once
    // rather than tried again. That is why the event is expected without any time going by.
    poster->posts[0].done({row.completed, row.status, row.body, false, false, {}});
    EXPECT_EQ(Queued(), (std::vector<IDs>{IDs::Ret_Disconnect})) << row.what;
    EXPECT_EQ(TUsers::Instance().Hints, 1) << row.what;
    EXPECT_EQ(TSend_Cmd::Pending_Count(), 0) << row.what;
  }
}

// The Error flag alone does not make a reply unusable. The Cmd beside it can be dispatched, so
// Hints becomes 4 and no disconnect is queued.
TEST_F(SendCmd, ErrorFlagWithAUsableCmdIsAnOrdinaryReply) {
  TSend_Cmd::Send_Cmd(TReq_Use_Hint{});
  poster->Complete(0, 200,
                   Deflate(R"({"Error":true,"Error_Message":"late","Cmd_Id":"TTitle_Service",)"
                           R"("Job_Id":"TRet_Use_Hint","Cmd":{"Hints":4}})"));
  EXPECT_EQ(Queued(), (std::vector<IDs>{IDs::Ret_Use_Hint}));
  EXPECT_EQ(TUsers::Instance().Hints, 4);
}

// Cmd may also come as a string that holds JSON text; it is parsed a second time, and the handler
// sees the same object as if it had been sent plainly.
TEST_F(SendCmd, CmdAsAStringHoldingJsonIsDispatched) {
  EXPECT_TRUE(Title("TRet_Use_Hint", R"("{\"Hints\":6}")"));
  EXPECT_EQ(TUsers::Instance().Hints, 6);
}

// An absent or null Cmd makes a reply unusable, but an empty object is a real one: the handler is
// called and gets the text {}.
TEST_F(SendCmd, AnEmptyCmdObjectReachesTheHandler) {
  std::vector<std::string> seen;
  ASSERT_TRUE(TSend_Cmd::Add_OnCmdEvent("TEcho_Service", [&](const std::string& job, const std::string& str) {
    seen.push_back(job + "|" + str);
    return std::optional<TEventArgs>(TEventArgs(IDs::Ret_Title_Data));
  }));
  // The second handler would return nothing. That the reply below is accepted and lands in seen
  // shows that the first one stayed in place.
  EXPECT_FALSE(TSend_Cmd::Add_OnCmdEvent("TEcho_Service", [](const std::string&, const std::string&) {
    return std::optional<TEventArgs>();
  })) << "a service id is registered once";
  EXPECT_TRUE(Receive("TEcho_Service", "Anything", "{}"));
  EXPECT_EQ(seen, (std::vector<std::string>{"Anything|{}"}));
}

TEST_F(SendCmd, RequestsCompletingInEitherOrderGiveOneEventEach) {
  for (const bool reversed : {false, true}) {
    TEventArgs::Reset();
    poster->posts.clear();
    Fresh_Link();
    TSend_Cmd::Send_Cmd(TReq_Use_Hint{});
    TSend_Cmd::Send_Cmd(TReq_Play_Game{});
    EXPECT_EQ(TSend_Cmd::Pending_Count(), 2);
    // Index of the post that is answered first; 1 - first is the other. Reversed, post 1
    // (TReq_Play_Game) gets its reply and then post 0 fails, so the events follow the order of
    // completion, not of sending.
    const std::size_t first = reversed ? 1 : 0;
    poster->Complete(first, 200,
                     reversed ? Body("TTitle_Service", "TRet_Play_Game", R"({"Cmd_State":0})")
                              : Body("TTitle_Service", "TRet_Use_Hint", R"({"Hints":2})"));
    poster->Fail(1 - first);
    const auto expected = reversed ? std::vector<IDs>{IDs::Ret_Play_Game, IDs::Ret_Disconnect}
                                   : std::vector<IDs>{IDs::Ret_Use_Hint, IDs::Ret_Disconnect};
    EXPECT_EQ(Queued(), expected);
    EXPECT_EQ(TSend_Cmd::Pending_Count(), 0);
  }
}

// One letter repeated 2000 times deflates to a few bytes, so a limit on the compressed size would
// let it through; the ceiling of 1000 has to hold for the inflated text. The short reply
// afterwards shows that one refusal does not spoil the next.
TEST_F(SendCmd, ReplyInflatingBeyondTheCeilingIsUnusable) {
  TSend_Cmd::Settings().Max_Reply_Bytes = 1000;
  const std::string memo(2000, 'm');
  EXPECT_FALSE(Title("TRet_Use_Hint", R"({"Hints":3,"Pad":")" + memo + R"("})"));
  EXPECT_TRUE(Title("TRet_Use_Hint", R"({"Hints":3})"));
}

TEST_F(SendCmd, DebugLinesOfUnusableReplies) {
  const std::string reply = R"({"Cmd_Id":"TOther_Service","Job_Id":"X","Cmd":{"A":1}})";
  EXPECT_FALSE(TSend_Cmd::OnRcv_Cmd(Deflate(reply)));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Error:Func Error!!!");
  // The keys went out as Cmd_Id, Job_Id, Cmd and are logged in alphabetical order: the line is the
  // parsed reply written out again, not the text received.
  EXPECT_EQ(log[1], R"(Error:{"Cmd":{"A":1},"Cmd_Id":"TOther_Service","Job_Id":"X"})");

  log.clear();
  EXPECT_FALSE(TSend_Cmd::OnRcv_Cmd(Deflate(R"({"Cmd_Id":"TTitle_Service"})")));
  EXPECT_EQ(log, (std::vector<std::string>{R"(Error:{"Cmd_Id":"TTitle_Service"})"}));
}

TEST_F(SendCmd, LoginKeyAndSessionNeverReachTheLog) {
  const std::string secret = "k3y-s3cret";
  const std::string token = "tok-123456";
  // The Id is text where a number belongs, which makes an otherwise complete login reply unusable
  // and so brings it to the log.
  const std::string cmd = R"({"Session_Id":")" + token + R"(","Login_Key":")" + secret +
                          R"(","Login_Name":"ann","User_Data":{"Id":"bad"}})";
  // Unusable replies of each kind that log the reply text.
  EXPECT_FALSE(Account("TRet_Login", cmd));
  EXPECT_FALSE(Account("TRet_Set_Login", R"({"Status_No":"x","Login_Key":")" + secret + R"("})"));
  EXPECT_FALSE(Receive("TNobody", "TRet_Login", cmd));
  // Here the key sits inside a Cmd that is itself a string, so masking has to look into the nested
  // JSON too.
  EXPECT_FALSE(Account("TRet_Get_Login", R"("{\"Login_Key\":\")" + secret + R"(\",\"Status_No\":\"1\"}")"));
  // The escape u005f is an underscore, so this name is Login_Key once parsed. Masking by searching
  // the raw text for the name would miss it.
  EXPECT_FALSE(Account("TRet_Login", R"({"Login\u005fKey":")" + secret + R"(","Hints":"x"})"));
  // And the requests that carry the key.
  glue->Stored_Login_Key = secret;
  TClient::Instance().Req_Login();
  TClient::Instance().Req_Get_Login("ann", secret);
  // Without this, an empty log would pass the loop below with nothing looked at.
  ASSERT_GE(log.size(), 5u);
  for (const auto& line : log) {
    EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_EQ(line.find(token), std::string::npos) << line;
  }
  // Only the value is masked: the field's name and its harmless neighbours stay readable in the
  // log.
  EXPECT_TRUE(Log_Contains(R"("Login_Key":"***")"));
  EXPECT_TRUE(Log_Contains(R"("Login_Name":"ann")"));
}

// Text that does not parse cannot be masked field by field, so only its length is told:
// Login_Key=abc has 9 + 1 + 3 = 13 bytes. In JSON, masking goes down through arrays and nested
// objects.
TEST(RedactSecrets, TextThatIsNotJsonIsNotShown) {
  EXPECT_EQ(quellor::Redact_Secrets("Login_Key=abc"), "(unreadable reply, 13 bytes)");
  EXPECT_EQ(quellor::Redact_Secrets(R"([{"Login_Key":"a","x":{"Session_Id":"b"}}])"),
            R"([{"Login_Key":"***","x":{"Session_Id":"***"}}])");
}

}  // namespace

namespace {

using IDs = TEventArgs::IDs;

// The link's retries and outbox on a clock of the test's own.
class Link : public NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    // The lambda reads now at each call, so adding to now is enough to move the link's time.
    TSend_Cmd::Set_Clock([this] { return now; });
    // The process id keeps test programs running side by side out of each other's folder; the
    // removal clears what an earlier process with the same id may have left.
    outbox = std::filesystem::temp_directory_path() / ("quellor-outbox-" + std::to_string(::getpid()));
    std::filesystem::remove_all(outbox);
    TSend_Cmd::Settings().Outbox_Folder = outbox;
  }
  void TearDown() override {
    std::filesystem::remove_all(outbox);
    NetFixture::TearDown();
  }
  // Lets time pass and sends what is due.
  void Pass(double seconds) {
    // Run_Due is called once however far the clock jumps, so a test that measures waits has to
    // step in small amounts.
    now += seconds;
    TSend_Cmd::Run_Due();
  }
  // No HTTP reply came: completed is false and the status 0. passing marks a failure that may
  // clear by itself and is worth another try.
  TCmd_Post_Result Failed(bool passing) { return {false, 0, {}, passing, false, "Connection refused"}; }
  // The id is the fourth field of the form. at() throws when that post was never made, instead of
  // reading past the end.
  std::string Request_Id(std::size_t i) const { return poster->posts.at(i).post.Fields.at(3).Value; }

  double now = 1000;
  std::filesystem::path outbox;
};

TEST_F(Link, PassingFailuresAreTriedAgainWithGrowingWaitsThenTheLinkIsLost) {
  struct Case {
    const char* what;
    TCmd_Post_Result result;
  };
  const Case cases[] = {
      {"refused connection", Failed(true)},
      {"502", {true, 502, "bad gateway", false, false, {}}},
      {"503", {true, 503, "busy", false, false, {}}},
      {"504", {true, 504, "", false, false, {}}},
  };
  for (const auto& c : cases) {
    Fresh_Link();
    // Set again after Fresh_Link, so that the renewed link goes on reading the test's time.
    TSend_Cmd::Set_Clock([this] { return now; });
    TEventArgs::Reset();
    poster->posts.clear();
    TSend_Cmd::Send_Cmd(TReq_Use_Hint{});
    std::vector<double> waits;
    double last = now;
    // Fails the newest post, then steps the clock by a quarter second until another post or an
    // event appears. No new post means the link has given up, which ends the loop; the limit of 20
    // ends it should the tries never stop.
    while (poster->posts.size() < 20) {
      poster->posts.back().done(c.result);
      const std::size_t sent = poster->posts.size();
      // The next try waits: nothing before its time.
      for (int step = 0; step < 1000 && poster->posts.size() == sent && Queued().empty(); ++step) Pass(0.25);
      if (poster->posts.size() == sent) break;
      waits.push_back(now - last);
      last = now;
    }
    ASSERT_GE(waits.size(), 6u) << c.what;
    // Each wait is at least one and a half times the one before. The last is left out, so it may
    // be shorter to end with the window.
    for (std::size_t i = 1; i + 1 < waits.size(); ++i) EXPECT_GE(waits[i], waits[i - 1] * 1.5) << c.what << " " << i;
    // Summed from 0.0, since an integer start would cut off the quarter seconds at each addition.
    EXPECT_NEAR(std::accumulate(waits.begin(), waits.end(), 0.0), 60, 1.0) << c.what;
    EXPECT_EQ(Queued(), (std::vector<IDs>{IDs::Ret_Disconnect})) << c.what;
    EXPECT_FALSE(TSend_Cmd::Is_Online());
    // Every try is the same request.
    for (std::size_t i = 1; i < poster->posts.size(); ++i) EXPECT_EQ(Request_Id(i), Request_Id(0)) << c.what;
  }
}

TEST_F(Link, AWaitingCommandGoesWhenTheLinkIsBackAndAJudgedOneIsNotSentAgain) {
  // With no retry window the first failure loses the link at once, but the command stays and is
  // tried every 15 seconds: not at 14, and again at 14 + 1.
  TSend_Cmd::Settings().Retry_Window_Seconds = 0;
  TSend_Cmd::Settings().Offline_Retry_Seconds = 15;
  TUsers::Instance().Hints = 9;
  TSend_Cmd::Send_Cmd(TReq_Use_Hint{});
  poster->Complete(0, 500, "");
  EXPECT_EQ(Queued(), (std::vector<IDs>{IDs::Ret_Disconnect}));
  Pass(14);
  EXPECT_EQ(poster->posts.size(), 1u) << "not before its turn";
  Pass(1);
  ASSERT_EQ(poster->posts.size(), 2u);
  EXPECT_EQ(Request_Id(1), Request_Id(0));
  poster->Complete(1, 200, Body("TTitle_Service", "TRet_Use_Hint", R"({"Hints":8})"));
  // The link is reported back before the reply's own event, so a listener knows it is online when
  // the answer arrives.
  EXPECT_EQ(Queued(), (std::vector<IDs>{IDs::Ret_Disconnect, IDs::Ret_Reconnect, IDs::Ret_Use_Hint}));
  EXPECT_EQ(TUsers::Instance().Hints, 8);
  EXPECT_EQ(TSend_Cmd::Waiting_Count(), 0);

  // Refused by the server: dropped, its event says so, nothing is sent again.
  TEventArgs::Reset();
  TSend_Cmd::Send_Cmd(TReq_Use_Hint{});
  poster->Complete(2, 400, "refused");
  ASSERT_EQ(TEventArgs::EventQueue().size(), 1u);
  EXPECT_EQ(TEventArgs::EventQueue()[0].Get<int>("Refused"), 1);
  // More than six offline turns of 15 seconds, so a command still waiting would have been posted
  // again.
  Pass(100);
  EXPECT_EQ(poster->posts.size(), 3u);
  EXPECT_EQ(TSend_Cmd::Waiting_Count(), 0);
}

TEST_F(Link, AKeptCommandLivesInTheOutboxUntilItsReplyAndGoesAgainAtTheNextStart) {
  struct Case {
    const char* what;
    int status;  // the reply of the first run's try; 0: none came
    int outbox_after;
  };
  const Case cases[] = {{"answered", 200, 0}, {"refused", 400, 0}, {"no reply", 0, 1}};
  for (const auto& c : cases) {
    std::filesystem::remove_all(outbox);
    Fresh_Link();
    TSend_Cmd::Set_Clock([this] { return now; });
    TSend_Cmd::Settings().Outbox_Folder = outbox;
    poster->posts.clear();
    TTitle_Client::Instance().Req_Update_LeaderBoard(3, 2, 12.5f, "record", 0);
    EXPECT_EQ(TSend_Cmd::Outbox_Count(), 1) << c.what << ": written before it goes";
    const std::string id = Request_Id(0);
    // With status 0 the post is left open, as when the program ends before an answer. A 400
    // empties the outbox just as a 200 does, because the server has judged the command.
    if (c.status) poster->Complete(0, c.status, Body("TTitle_Service", "TRet_Update_LeaderBoard", "{}"));
    EXPECT_EQ(TSend_Cmd::Outbox_Count(), c.outbox_after) << c.what;

    // The next start: nothing is in memory; after the login the outbox goes, under
    // its first request id, and its reply empties it.
    Fresh_Link();
    TSend_Cmd::Settings().Outbox_Folder = outbox;
    poster->posts.clear();
    TEventArgs::Reset();
    TSend_Cmd::Session_Started();
    // The number of files left is also the number of posts expected after the login: 0 or 1.
    ASSERT_EQ(poster->posts.size(), static_cast<std::size_t>(c.outbox_after)) << c.what;
    if (!c.outbox_after) continue;
    // Fresh_Link lies between the two posts, so the id must have been stored in the outbox with
    // the command.
    EXPECT_EQ(Request_Id(0), id);
    EXPECT_NE(Sent_Cmd(0).find("TReq_Update_LeaderBoard"), std::string::npos);
    poster->Complete(0, 200, Body("TTitle_Service", "TRet_Update_LeaderBoard", "{}"));
    EXPECT_EQ(TSend_Cmd::Outbox_Count(), 0);
    EXPECT_TRUE(Queued().empty()) << "sent on its own: no screen waits for it";
    TSend_Cmd::Session_Started();
    EXPECT_EQ(poster->posts.size(), 1u) << "once per run";
  }
}

// Post 0 is the command, post 1 the login that its 401 sets off, and post 2 the command again,
// with the same request id but the new session.
TEST_F(Link, AForgottenSessionLogsInOnceThenTheCommandGoesWithTheNewOne) {
  TSend_Cmd::Session_Id() = "old";
  TSend_Cmd::Send_Cmd(TReq_Use_Hint{});
  poster->Complete(0, 401, "");
  ASSERT_EQ(poster->posts.size(), 2u) << "a login";
  EXPECT_NE(Sent_Cmd(1).find("TReq_Login"), std::string::npos);
  poster->Complete(1, 200, Body("TClient_Service", "TRet_Login", R"({"Session_Id":"new","User_Data":{"Id":5}})"));
  ASSERT_EQ(poster->posts.size(), 3u);
  EXPECT_EQ(poster->posts[2].post.Fields[1].Value, "new");
  EXPECT_EQ(Request_Id(2), Request_Id(0));
  // A second 401 is a refusal: no login loop.
  poster->Complete(2, 401, "");
  EXPECT_EQ(poster->posts.size(), 3u);
  ASSERT_EQ(TEventArgs::EventQueue().size(), 1u);
  EXPECT_EQ(TEventArgs::EventQueue()[0].ID, IDs::Ret_Disconnect);
  EXPECT_EQ(TEventArgs::EventQueue()[0].Get<int>("Refused"), 1);
}

}  // namespace
