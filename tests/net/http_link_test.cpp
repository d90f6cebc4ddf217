// The whole link against a scripted HTTP server on 127.0.0.1: the engine's web
// requests, the host object's frame tick, and the services.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/headless/harness.h"
#include "net/wire/form_data.h"
#include "net/wire/www_data.h"
#include "net_fixture.h"
#include "scripted_http_server.h"

namespace {

using IDs = TEventArgs::IDs;
using quellor::wire::Deflate;

// Builds a successful reply as the server would send it. The cmd text is pasted in as raw JSON
// without quotes, so a caller can also send a value of the wrong type, such as a list for Hints.
// The body is deflated because the decoder treats plain text as a failure.
TScripted_Reply Reply(const std::string& cmd_id, const std::string& job_id, const std::string& cmd) {
  TScripted_Reply reply;
  reply.Body = Deflate(R"({"Error":false,"Error_Message":null,"Cmd_Id":")" + cmd_id + R"(","Job_Id":")" +
                       job_id + R"(","Cmd":)" + cmd + "}");
  return reply;
}

// The "Job_Id" of the command a request carries.
std::string Job_Of(const TRecorded_Request& request) {
  // A command without a picture is sent url-encoded and one with a picture as multipart, so both
  // forms are tried, url-encoded first. If neither can be read, cmd stays empty and the result is
  // an empty string, which matches no job.
  const auto fields = quellor::wire::Url_Decode_Form(request.Body);
  std::string cmd;
  if (fields) {
    for (const auto& field : *fields) {
      if (field.Name == "Cmd") cmd = field.Value;
    }
  } else if (const auto parts = TScripted_Http_Server::Parse_Multipart(request)) {
    for (const auto& part : *parts) {
      if (part.Name == "Cmd") cmd = part.Data;
    }
  }
  const auto json = quellor::wire::Parse_Json(cmd);
  // The order of these checks matters: reading a missing key from a const JSON value is not
  // allowed, and get throws when the value is not a string.
  if (!json || !json->contains("Job_Id") || !(*json)["Job_Id"].is_string()) return "";
  return (*json)["Job_Id"].get<std::string>();
}

// Runs the services over real HTTP inside a stepped engine. Each event that reaches the fixture's
// listener is noted in delivered, which the tests compare as a whole, so a surplus event fails
// them as surely as a missing one.
class HttpLink : public NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    TSend_Cmd::Set_Poster(nullptr);  // the engine's web requests
    engine::HarnessOptions options;
    options.real_fonts = false;
    // The environment variable has to be set before the tests start, since the scene folder is
    // found from it.
    options.extra_scene_roots.push_back(std::string(std::getenv("QUELLOR_SOURCE_DIR")) +
                                        "/tests/net/data/scenes");
    harness = std::make_unique<engine::Harness>(options);
    ASSERT_TRUE(harness->LoadScene("Net_Empty"));
    // The returned sink is dropped on purpose of order: previous_sink keeps the one saved by the
    // base SetUp, and the base TearDown puts that one back.
    quellor::SetDebugLogSink([this](std::string_view line) { log.emplace_back(line); });
    TEventArgs::Add_OnEventArgs(&listener, [this](const TEventArgs& e) { delivered.push_back(e.ID); });
  }
  void TearDown() override {
    // The engine is taken down first, while the fixture's log sink is still installed.
    harness.reset();
    NetFixture::TearDown();
  }

  // Runs frames, in real time, until count events were delivered or 10 s passed.
  bool Run_Until_Delivered(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (delivered.size() < count && std::chrono::steady_clock::now() < deadline) {
      harness->Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return delivered.size() >= count;
  }
  // A few more frames, to see that nothing else arrives.
  void Settle() {
    // Twenty frames with pauses of 2 ms keep the link running for at least 40 ms more.
    for (int i = 0; i < 20; ++i) {
      harness->Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::unique_ptr<engine::Harness> harness;
  engine::Trackable listener;
  std::vector<IDs> delivered;
};

TEST_F(HttpLink, UrlEncodedPostBeforeLoginAndMultipartWithThePicture) {
  TScripted_Http_Server server([](const TRecorded_Request& request) {
    return Job_Of(request) == "TReq_Login"
               ? Reply("TClient_Service", "TRet_Login", R"({"Session_Id":"S-9","User_Data":{"Id":5}})")
               : Reply("TClient_Service", "TRet_Update_ProFile", R"({"User_Data":{"Id":5,"NickName":"N"}})");
  });
  TSend_Cmd::Settings().JSON_Server_Url = server.Url();
  TClient::Instance().Req_Login();
  // The login reply has to be handled before the next request is made, because that request must
  // already carry the token S-9.
  ASSERT_TRUE(Run_Until_Delivered(1));
  // The explicit length keeps the zero byte in the picture: FF, D8, 00 and the four letters make 7
  // bytes, whereas a plain C string would end after the first two.
  TClient::Instance().Req_Update_ProFile("N", 0, std::string("\xFF\xD8\x00jpeg", 7));
  ASSERT_TRUE(Run_Until_Delivered(2));
  EXPECT_EQ(delivered, (std::vector<IDs>{IDs::Ret_Login, IDs::Ret_Update_ProFile}));

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Target, "/");
  EXPECT_EQ(requests[0].Headers.at("content-type"), "application/x-www-form-urlencoded");
  const auto fields = quellor::wire::Url_Decode_Form(requests[0].Body);
  ASSERT_TRUE(fields);
  ASSERT_EQ(fields->size(), 4u);
  EXPECT_EQ((*fields)[0], (quellor::wire::TForm_Field{"AppId", "TQuellor"}));
  // Before a login the token is sent empty and not left out, so Cmd stays at index 2.
  EXPECT_EQ((*fields)[1], (quellor::wire::TForm_Field{"Session_Id", ""}));
  EXPECT_EQ((*fields)[2].Name, "Cmd");
  EXPECT_NE((*fields)[2].Value.find(R"("Job_Id":"TReq_Login")"), std::string::npos);
  EXPECT_EQ((*fields)[3].Name, "Request_Id");
  EXPECT_EQ((*fields)[3].Value.size(), 32u);

  // Finding the text at position 0 makes this a prefix check, which leaves the boundary after it
  // open.
  EXPECT_EQ(requests[1].Headers.at("content-type").rfind("multipart/form-data; boundary=", 0), 0u);
  const auto parts = TScripted_Http_Server::Parse_Multipart(requests[1]);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 5u);
  EXPECT_EQ((*parts)[0].Name, "AppId");
  EXPECT_EQ((*parts)[0].Data, "TQuellor");
  EXPECT_EQ((*parts)[1].Name, "Session_Id");
  EXPECT_EQ((*parts)[1].Data, "S-9");
  EXPECT_EQ((*parts)[2].Name, "Cmd");
  EXPECT_EQ((*parts)[2].Data,
            R"({"NickName":"N","Image_Type":0,"Cmd_Id":"TClient_Service","Job_Id":"TReq_Update_ProFile"})");
  EXPECT_EQ((*parts)[3].Name, "Request_Id");
  EXPECT_NE((*parts)[3].Data, (*fields)[3].Value) << "each command its own id";
  EXPECT_EQ((*parts)[4].Name, "ImageData");
  EXPECT_EQ((*parts)[4].File_Name, "ImageData");
  EXPECT_EQ((*parts)[4].Content_Type, "application/octet-stream");
  EXPECT_EQ((*parts)[4].Data, std::string("\xFF\xD8\x00jpeg", 7));
}

TEST_F(HttpLink, HostObjectIsMadeOnceAndSurvivesSceneChanges) {
  TScripted_Http_Server server([](const TRecorded_Request&) {
    return Reply("TTitle_Service", "TRet_Use_Hint", R"({"Hints":3})");
  });
  TSend_Cmd::Settings().JSON_Server_Url = server.Url();
  EXPECT_EQ(harness->FindAny("Send_Cmd"), nullptr);
  // The first request creates the host object; until then the scene has none.
  TTitle_Client::Instance().Req_Use_Hint(1);
  const auto* host = harness->Find("Send_Cmd");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(TSend_Cmd::Send_Cmd_Componen(), host->GetComponent<TSend_Cmd>());
  // The first request has not been waited for, so its reply arrives after the old scene is gone.
  // The host and the request it carries must not be destroyed with that scene.
  ASSERT_TRUE(harness->LoadScene("Net_Empty"));
  ASSERT_TRUE(Run_Until_Delivered(1)) << "the request in flight survives the scene change";
  TTitle_Client::Instance().Req_Use_Hint(1);
  // The same pointer as before the scene change shows that the second request found the existing
  // host and did not make another.
  EXPECT_EQ(harness->Find("Send_Cmd"), host);
  ASSERT_TRUE(Run_Until_Delivered(2));
  EXPECT_EQ(TUsers::Instance().Hints, 3);
}

TEST_F(HttpLink, EachFailureRowIsOneDisconnectAndNothingElse) {
  // The rows fail at successive steps of the way in: status, connection, inflating, JSON,
  // envelope, service, job and finally the handler. Several carry Hints 4 while the store is set
  // to 1 before each row, so a reply that was applied in spite of its failure would show as a
  // changed number.
  const struct {
    const char* what;
    TScripted_Reply reply;
  } rows[] = {
      {"HTTP error status", [] { auto r = Reply("TTitle_Service", "TRet_Use_Hint", R"({"Hints":4})"); r.Status = 503; return r; }()},
      {"connection dropped", [] { TScripted_Reply r; r.Drop = true; return r; }()},
      {"body that is not zlib", [] { TScripted_Reply r; r.Body = R"({"Cmd":{}})"; return r; }()},
      {"zlib that is not JSON", [] { TScripted_Reply r; r.Body = Deflate("Login_Key=abc"); return r; }()},
      {"envelope without Cmd", [] { TScripted_Reply r; r.Body = Deflate(R"({"Cmd_Id":"TTitle_Service","Job_Id":"TRet_Use_Hint"})"); return r; }()},
      {"unknown Cmd_Id", Reply("TShop_Service", "TRet_Use_Hint", R"({"Hints":4})")},
      {"unknown Job_Id", Reply("TTitle_Service", "TRet_Use_Hints", R"({"Hints":4})")},
      {"handler cannot read its reply", Reply("TTitle_Service", "TRet_Use_Hint", R"({"Hints":[4]})")},
  };
  for (const auto& row : rows) {
    delivered.clear();
    TUsers::Instance().Hints = 1;
    TScripted_Http_Server server([&](const TRecorded_Request&) { return row.reply; });
    // Resets the link so that the disconnect of the row before has no effect on this one. It also
    // puts the scripted poster back, so the poster has to be removed again and the settings made
    // after this call.
    Fresh_Link();
    TSend_Cmd::Set_Poster(nullptr);
    TSend_Cmd::Settings().Retry_Window_Seconds = 0;  // no retries here: they have their own test
    TSend_Cmd::Settings().JSON_Server_Url = server.Url();
    TTitle_Client::Instance().Req_Use_Hint(1);
    ASSERT_TRUE(Run_Until_Delivered(1)) << row.what;
    // The wait above ends at the first event. Only these further frames give a second disconnect,
    // or a late reply, the chance to appear in delivered.
    Settle();
    EXPECT_EQ(delivered, (std::vector<IDs>{IDs::Ret_Disconnect})) << row.what;
    EXPECT_EQ(TUsers::Instance().Hints, 1) << row.what;
  }
}

TEST_F(HttpLink, RefusedConnectionIsOneDisconnect) {
  int port = 0;
  {
    // The server is started only to obtain a port number. It is gone at the end of the block, so
    // nothing listens on that port when the request is made.
    TScripted_Http_Server closed([](const TRecorded_Request&) { return TScripted_Reply{}; });
    port = closed.Port();
  }
  TSend_Cmd::Settings().JSON_Server_Url = "http://127.0.0.1:" + std::to_string(port) + "/";
  // Tried again for a second (a passing failure), then one disconnect.
  TSend_Cmd::Settings().Retry_Window_Seconds = 1;
  // A first wait of 0.1 s leaves room for retries inside the one-second window, and the whole
  // attempt ends well before the 10 s limit of the wait below.
  TSend_Cmd::Settings().First_Retry_Wait_Seconds = 0.1;
  TTitle_Client::Instance().Req_Title_Data();
  ASSERT_TRUE(Run_Until_Delivered(1));
  Settle();
  EXPECT_EQ(delivered, (std::vector<IDs>{IDs::Ret_Disconnect}));
}

TEST_F(HttpLink, ErrorFlagWithAUsableCmdIsAnOrdinaryReply) {
  TScripted_Http_Server server([](const TRecorded_Request&) {
    TScripted_Reply reply;
    // The envelope is written out here because Reply puts Error as false. The flag and its message
    // are not what decides: the command names a known job and can be read, so its 44 hints are
    // applied and no disconnect is queued.
    reply.Body = Deflate(R"({"Error":true,"Error_Message":"x","Cmd_Id":"TTitle_Service",)"
                         R"("Job_Id":"TRet_Use_Hint","Cmd":{"Hints":44}})");
    return reply;
  });
  TSend_Cmd::Settings().JSON_Server_Url = server.Url();
  TTitle_Client::Instance().Req_Use_Hint(1);
  ASSERT_TRUE(Run_Until_Delivered(1));
  EXPECT_EQ(delivered, (std::vector<IDs>{IDs::Ret_Use_Hint}));
  EXPECT_EQ(TUsers::Instance().Hints, 44);
}

TEST_F(HttpLink, TwoRequestsCompletingInEitherOrder) {
  for (const bool play_first : {true, false}) {
    delivered.clear();
    // The request the server holds back is answered only after the other one's event
    // was delivered, so the completion order is the script's, not the clock's.
    std::atomic<bool> other_delivered{false};
    TScripted_Http_Server server([&](const TRecorded_Request& request) {
      const bool is_play = Job_Of(request) == "TReq_Play_Game";
      // True for the request to be held back. With play_first set that is the hint request,
      // otherwise the play request. The server must handle both connections at the same time, or
      // the held one would block the other.
      if (is_play != play_first) {
        // The limit of 5 s is shorter than the 10 s the test waits, so a failure to deliver the
        // other event does not leave this handler waiting forever.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!other_delivered && std::chrono::steady_clock::now() < give_up) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      }
      return is_play ? Reply("TTitle_Service", "TRet_Play_Game", R"({"Cmd_State":0})")
                     : Reply("TTitle_Service", "TRet_Use_Hint", R"({"Hints":2})");
    });
    TSend_Cmd::Settings().JSON_Server_Url = server.Url();
    // The hint request goes out first in both passes. When play_first is set, its event still
    // comes second, which shows that events follow the order of completion and not the order of
    // sending.
    TTitle_Client::Instance().Req_Use_Hint(1);
    TTitle_Client::Instance().Req_Play_Game(1, -1);
    ASSERT_TRUE(Run_Until_Delivered(1));
    // Set only once the first event has been delivered. Releasing the held reply earlier would let
    // the two replies race. The flag is atomic because the server's handler reads it while the
    // test runs.
    other_delivered = true;
    ASSERT_TRUE(Run_Until_Delivered(2));
    Settle();
    const auto expected = play_first ? std::vector<IDs>{IDs::Ret_Play_Game, IDs::Ret_Use_Hint}
                                     : std::vector<IDs>{IDs::Ret_Use_Hint, IDs::Ret_Play_Game};
    EXPECT_EQ(delivered, expected);
  }
}

TEST_F(HttpLink, StalledReplyEndsAsADisconnect) {
  TScripted_Http_Server server([](const TRecorded_Request&) {
    auto reply = Reply("TTitle_Service", "TRet_Use_Hint", R"({"Hints":4})");
    reply.Stall_After = 3;
    return reply;
  });
  TSend_Cmd::Settings().JSON_Server_Url = server.Url();
  // With a stall limit of 1 s and no retries, the disconnect comes well inside the 10 s that
  // Run_Until_Delivered allows.
  TSend_Cmd::Settings().Stall_Timeout_Seconds = 1;
  TSend_Cmd::Settings().Retry_Window_Seconds = 0;  // no retries here: they have their own test
  TTitle_Client::Instance().Req_Use_Hint(1);
  ASSERT_TRUE(Run_Until_Delivered(1));
  EXPECT_EQ(delivered, (std::vector<IDs>{IDs::Ret_Disconnect}));
}

TEST_F(HttpLink, RedirectsAreNotFollowed) {
  // This second server has a fully usable reply. If the link followed the redirect, Ret_Use_Hint
  // would be delivered in place of the disconnect.
  TScripted_Http_Server elsewhere([](const TRecorded_Request&) {
    return Reply("TTitle_Service", "TRet_Use_Hint", R"({"Hints":4})");
  });
  TScripted_Http_Server server([&](const TRecorded_Request&) {
    TScripted_Reply reply;
    // Status 307 asks the client to repeat the same method and body at the new address, so
    // following it would send the whole command to the other server.
    reply.Status = 307;
    reply.Body = "moved";
    reply.Headers["Location"] = elsewhere.Url();
    return reply;
  });
  TSend_Cmd::Settings().JSON_Server_Url = server.Url();
  TTitle_Client::Instance().Req_Use_Hint(1);
  ASSERT_TRUE(Run_Until_Delivered(1));
  EXPECT_EQ(delivered, (std::vector<IDs>{IDs::Ret_Disconnect}));
  // The event list alone would not show a request that was sent on and then ignored, so the other
  // server's record has to be empty too.
  EXPECT_TRUE(elsewhere.Requests().empty());
}

}  // namespace
