#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "engine/web_client.h"
#include "local_http_server.h"
#include "test_assets.h"

namespace {

using engine::WebResponse;

class Web : public ::testing::Test {
 protected:
  // Frames until the response arrives; bounded by real time.
  std::optional<WebResponse> Await(std::optional<WebResponse>& slot, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!slot && std::chrono::steady_clock::now() < end) {
      h.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return slot;
  }
  engine::WebCallback Into(std::optional<WebResponse>& slot) {
    return [&slot](const WebResponse& r) { slot = r; };
  }

  LocalHttpServer server;
  engine::Harness h{TestAssetsOptions()};
  engine::WebClient& web = h.GetEngine().Web();
};

TEST_F(Web, GetCompletesInALaterFrameWithStatusAndBody) {
  std::optional<WebResponse> r;
  web.Get(server.Url("/echo"), Into(r));
  EXPECT_FALSE(r);  // never completes inside the call
  ASSERT_TRUE(Await(r));
  EXPECT_TRUE(r->Ok());
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body.substr(0, 4), "GET\n");
}

TEST_F(Web, HttpErrorStatusIsNotATransportError) {
  std::optional<WebResponse> r;
  web.Get(server.Url("/status/503"), Into(r));
  ASSERT_TRUE(Await(r));
  EXPECT_FALSE(r->Ok());
  EXPECT_EQ(r->status, 503);
  EXPECT_TRUE(r->error.empty());
}

TEST_F(Web, UrlEncodedFormPost) {
  std::optional<WebResponse> r;
  web.PostForm(server.Url("/echo"), {{"AppId", "7"}, {"Cmd", "{\"a\":\"b c&d=é\"}"}}, Into(r));
  ASSERT_TRUE(Await(r));
  ASSERT_TRUE(r->Ok()) << r->error;
  auto req = server.Requests().back();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.content_type, "application/x-www-form-urlencoded");
  EXPECT_EQ(req.body, "AppId=7&Cmd=%7B%22a%22%3A%22b%20c%26d%3D%C3%A9%22%7D");
}

TEST_F(Web, MultipartPostWithAFilePart) {
  std::optional<WebResponse> r;
  std::string png("\x89PNG\r\n\x1a\n\0\1binary", 16);
  web.PostMultipart(server.Url("/echo"), {{"Session_Id", "s1"}},
                    {{"ImageData", "face.png", "image/png", png}}, Into(r));
  ASSERT_TRUE(Await(r));
  ASSERT_TRUE(r->Ok()) << r->error;
  auto req = server.Requests().back();
  EXPECT_EQ(req.content_type.rfind("multipart/form-data; boundary=", 0), 0u);
  EXPECT_NE(req.body.find("Content-Disposition: form-data; name=\"Session_Id\"\r\n\r\ns1\r\n"),
            std::string::npos);
  EXPECT_NE(req.body.find("Content-Disposition: form-data; name=\"ImageData\"; filename=\"face.png\"\r\n"
                          "Content-Type: image/png\r\n\r\n" + png + "\r\n"),
            std::string::npos);
}

// A redirect is followed only where a request could have started: plain http only to
// this machine (0.0.0.0 reaches it too, but is no loopback name), no credentials.
TEST_F(Web, RedirectsFollowTheAddressRule) {
  const std::string port = std::to_string(server.Port());
  const struct {
    std::string to;
    bool followed;
  } cases[] = {
      {"http://127.0.0.1:" + port + "/echo", true},
      {"http://localhost:" + port + "/echo", true},
      {"http://0.0.0.0:" + port + "/echo", false},
      {"http://ann:secret@127.0.0.1:" + port + "/echo", false},
  };
  for (const auto& c : cases) {
    const size_t before = server.Requests().size();
    std::optional<WebResponse> r;
    web.Get(server.Url("/redirect?to=" + c.to), Into(r));
    ASSERT_TRUE(Await(r)) << c.to;
    EXPECT_EQ(r->Ok(), c.followed) << c.to << ": " << r->error;
    EXPECT_EQ(server.Requests().size() - before, c.followed ? 2u : 1u) << c.to;
    if (!c.followed) {
      EXPECT_NE(r->error.find("redirect to an unsupported address"), std::string::npos) << r->error;
    }
  }
}

TEST_F(Web, RefusedPortIsATransportError) {
  std::optional<WebResponse> r;
  web.Get("http://127.0.0.1:" + std::to_string(LocalHttpServer::RefusedPort()) + "/", Into(r));
  ASSERT_TRUE(Await(r));
  EXPECT_FALSE(r->Ok());
  EXPECT_EQ(r->status, 0);
  EXPECT_FALSE(r->error.empty());
}

TEST_F(Web, UnansweredConnectTimesOutAfterTheConnectSetting) {
  LocalHttpServer::FullQueue queue;
  web.Settings().connect_timeout_ms = 400;
  std::optional<WebResponse> r;
  auto start = std::chrono::steady_clock::now();
  web.Get("http://127.0.0.1:" + std::to_string(queue.Port()) + "/", Into(r));
  ASSERT_TRUE(Await(r, 10));
  EXPECT_FALSE(r->Ok());
  EXPECT_NE(r->error.find("timed out"), std::string::npos) << r->error;
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350));
}

TEST_F(Web, StalledServerTimesOutAfterTheStallSetting) {
  web.Settings().stall_timeout_s = 1;
  std::optional<WebResponse> r;
  auto start = std::chrono::steady_clock::now();
  web.Get(server.Url("/stall"), Into(r));
  ASSERT_TRUE(Await(r, 15));
  EXPECT_FALSE(r->Ok());
  EXPECT_NE(r->error.find("timed out"), std::string::npos) << r->error;
  EXPECT_TRUE(r->body.empty());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

TEST_F(Web, OversizedResponseFails) {
  web.Settings().max_response_bytes = 1000;
  std::optional<WebResponse> r;
  web.Get(server.Url("/big"), Into(r));
  ASSERT_TRUE(Await(r));
  EXPECT_EQ(r->error, "response too large");
}

TEST_F(Web, CancelledOrOrphanedRequestsNeverCallBack) {
  std::optional<WebResponse> a, b, c;
  engine::RequestId id = web.Get(server.Url("/echo"), Into(a));
  web.Cancel(id);
  auto& owner = h.Scene().CreateObject("Owner");
  web.Get(server.Url("/echo"), Into(b), &owner);
  owner.Destroy();
  web.Get(server.Url("/echo"), Into(c));
  ASSERT_TRUE(Await(c));
  h.Step(5);
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
}

TEST_F(Web, ACallbackMayCancelARequestThatFinishedInTheSamePoll) {
  for (int round = 0; round < 5; ++round) {
    engine::RequestId id_b = 0;
    bool a_done = false;
    web.Get(server.Url("/held"), [&](const WebResponse&) { a_done = true; web.Cancel(id_b); });
    // B may complete before A does, never after A cancelled it.
    id_b = web.Get(server.Url("/held"), [&](const WebResponse&) { EXPECT_FALSE(a_done); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.Held() < 2 && std::chrono::steady_clock::now() < end) {
      h.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(server.Held(), 2);
    // Both answered and closed before the next poll, which therefore finishes both.
    server.ReleaseHeld();
    ASSERT_TRUE(server.AwaitAnswered(2 * (round + 1)));
    h.Step();
    EXPECT_TRUE(a_done);
    h.Step(3);
  }
}

TEST_F(Web, ManyRequestsInFlightCompleteIndependently) {
  std::vector<std::optional<WebResponse>> slots(8);
  for (auto& s : slots) web.Get(server.Url("/echo"), Into(s));
  EXPECT_EQ(web.InFlight(), 8u);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto all = [&] {
    for (auto& s : slots) if (!s) return false;
    return true;
  };
  while (!all() && std::chrono::steady_clock::now() < end) {
    h.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (auto& s : slots) ASSERT_TRUE(s && s->Ok());
}

TEST_F(Web, FileAddressesOnlyInsideTheShippedFiles) {
  auto shipped = h.GetEngine().Paths().shipped;
  std::optional<WebResponse> inside, outside, missing, other_scheme;
  std::ifstream probe(shipped / "Engine_Test.txt");
  ASSERT_TRUE(probe.good()) << shipped;
  web.Get("file://" + (shipped / "Engine_Test.txt").string(), Into(inside));
  web.Get("file://" + (shipped / ".." / "scenes" / "Engine_Sample.json").string(), Into(outside));
  web.Get("file://" + (shipped / "None.txt").string(), Into(missing));
  web.Get("ftp://127.0.0.1/x", Into(other_scheme));
  std::optional<WebResponse> refused_host;  // the address rule of the settings and the transport
  web.Get("http://127.300.0.1:1/", Into(refused_host));
  std::optional<WebResponse> bad_escape;
  web.Get("file://" + (shipped / "%zz%").string(), Into(bad_escape));
  h.Step();
  ASSERT_TRUE(inside && outside && missing && other_scheme);
  EXPECT_TRUE(inside->Ok());
  EXPECT_EQ(inside->body, "shipped\n");
  EXPECT_FALSE(outside->Ok());
  EXPECT_FALSE(missing->Ok());
  EXPECT_FALSE(other_scheme->Ok());
  ASSERT_TRUE(refused_host);
  EXPECT_TRUE(refused_host->error.starts_with("unsupported address")) << refused_host->error;
  ASSERT_TRUE(bad_escape);
  EXPECT_FALSE(bad_escape->Ok());
}

}  // namespace
