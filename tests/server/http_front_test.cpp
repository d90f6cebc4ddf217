// The HTTP front alone, with handlers of the test's own: graceful stop, keep-alive and
// answers given later from another thread.

#include "server/http_front.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <future>
#include <thread>

#include "server_client.h"

namespace quellor::server::testing {
namespace {

// The handler parks the responder of /slow in a promise, so the test alone decides when that
// answer is given. The order it enforces is: request inside the handler, stop begun, idle
// connection closed, answer given, stop returned.
TEST(HttpFront, StopLetsTheRequestBeingAnsweredFinish) {
  // The slow request is answered later, by the test, once the stop is under way.
  std::promise<HttpResponder> entered;
  HttpSettings settings;
  settings.threads = 2;
  HttpFront front(settings, [&](HttpRequest r, HttpResponder respond) {
    if (r.target == "/slow") {
      entered.set_value(std::move(respond));
      return;
    }
    respond({200, "text/plain", "done:" + r.target, {}, {}});
  });
  std::string error;
  ASSERT_TRUE(front.Bind("127.0.0.1", 0, &error)) << error;
  front.Run();
  // Bind was given port 0, so the system picked the number; it has to be read back after a
  // successful Bind.
  const uint16_t port = front.Port();

  // An idle keep-alive connection must not hold the stop up.
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::socket idle(ioc);
  idle.connect({boost::asio::ip::make_address("127.0.0.1"), port});

  auto slow = std::async(std::launch::async, [&] { return HttpExchange(port, "GET", "/slow"); });
  // Blocks until the handler holds the request. Without this wait the stop could come before /slow
  // was accepted, and there would be nothing for it to wait for.
  HttpResponder respond = entered.get_future().get();
  auto stopped = std::async(std::launch::async, [&] { front.Stop(); });
  // The stop has begun once the idle connection is closed; it waits for the slow one.
  char byte;
  boost::system::error_code ec;
  // This client has sent nothing, so no byte is due: the read blocks until the server closes the
  // connection and then reports the close in ec.
  idle.read_some(boost::asio::buffer(&byte, 1), ec);
  EXPECT_TRUE(ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset) << ec.message();
  // A wait of zero seconds only polls. The timeout status means Stop has not returned while /slow
  // is unanswered; std::launch::async matters here, as a deferred call would report another
  // status.
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  respond({200, "text/plain", "done:/slow", {}, {}});
  stopped.get();
  const HttpReply reply = slow.get();
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, "done:/slow");
  // The answer tells the client that its connection is not kept alive past the stop.
  EXPECT_EQ(reply.headers.at("connection"), "close");
  EXPECT_EQ(HttpExchange(port, "GET", "/after", "", "", {}, 2000).status, 0u);  // no longer listening
}

TEST(HttpFront, KeepAliveServesSeveralRequestsOnOneConnection) {
  HttpFront front({}, [](HttpRequest r, HttpResponder respond) {
    respond({200, "text/plain", r.body, {}, {}});
  });
  std::string error;
  ASSERT_TRUE(front.Bind("127.0.0.1", 0, &error)) << error;
  front.Run();
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::socket s(ioc);
  s.connect({boost::asio::ip::make_address("127.0.0.1"), front.Port()});
  // Both requests go out in one write. Content-Length 3 ends the first body after "one", so the P
  // of the second POST must be read as a new request. The second asks for the close that ends the
  // read loop below.
  const std::string two =
      "POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nonePOST /b HTTP/1.1\r\nHost: x\r\n"
      "Content-Length: 3\r\nConnection: close\r\n\r\ntwo";
  boost::asio::write(s, boost::asio::buffer(two));
  std::string all;
  boost::system::error_code ec;
  char buf[4096];
  // Runs until the server closes. The read that reports the end delivers 0 bytes, so appending its
  // result adds nothing.
  while (!ec) {
    const size_t n = s.read_some(boost::asio::buffer(buf), ec);
    all.append(buf, n);
  }
  // The blank line ends a head, so finding the body right behind it shows that this answer carries
  // exactly its own request's body from the start.
  EXPECT_NE(all.find("\r\n\r\none"), std::string::npos) << all;
  EXPECT_NE(all.find("\r\n\r\ntwo"), std::string::npos) << all;
  // A host that does not parse as an address gives false, not an exception.
  EXPECT_FALSE(front.Bind("not-an-address", 0, &error));
}

// One worker thread: a request whose answer is still to come holds up no other
// connection, its answer arrives from another thread, and a stop waits for it.
TEST(HttpFront, AnAnswerGivenLaterHoldsUpNoOtherConnection) {
  std::promise<HttpResponder> pending;
  HttpSettings settings;
  // With a single thread, a handler that waited for its answer would block /now for good. This one
  // hands the responder over and returns, which frees the thread.
  settings.threads = 1;
  HttpFront front(settings, [&](HttpRequest r, HttpResponder respond) {
    if (r.target == "/later") return pending.set_value(std::move(respond));
    respond({200, "text/plain", "now", {}, {}});
  });
  std::string error;
  ASSERT_TRUE(front.Bind("127.0.0.1", 0, &error)) << error;
  front.Run();
  const uint16_t port = front.Port();
  auto later = std::async(std::launch::async, [&] { return HttpExchange(port, "GET", "/later"); });
  // Once this returns, /later is known to be in the handler's hands, so the /now below really runs
  // beside an unanswered request.
  HttpResponder respond = pending.get_future().get();
  EXPECT_EQ(HttpExchange(port, "GET", "/now").body, "now");
  // Nothing waits for the stop to have begun, so the answer may come before it or during it; the
  // client must get its 200 either way.
  auto stop = std::async(std::launch::async, [&] { front.Stop(); });
  // The responder is captured by copy and called from a thread that is none of the front's own.
  std::thread([respond] {
    respond({200, "text/plain", "later", {}, {}});
    respond({500, "text/plain", "twice", {}, {}});  // only the first answer counts
  }).join();
  const HttpReply reply = later.get();
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, "later");
  stop.get();
}

HttpResponse Echo(const HttpRequest& r) { return {200, "text/plain", "got:" + r.body, {}, {}}; }

TEST(HttpFront, AnExpectedContinueIsAnsweredAndATooLargeBodyRefusedBeforeItIsSent) {
  HttpFront front({}, [](HttpRequest r, HttpResponder respond) { respond(Echo(r)); });
  std::string error;
  ASSERT_TRUE(front.Bind("127.0.0.1", 0, &error)) << error;
  front.Run();
  RawClient client(front.Port());
  // The head announces 5 bytes and stops there. A client sending this Expect field may hold its
  // body back until the interim answer arrives, so a server that waited for the body first would
  // wait on a client that waits on it.
  client.Send("POST /a HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
              "Expect: 100-continue\r\n\r\n");
  EXPECT_EQ(client.Read("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  client.Send("hello");
  EXPECT_NE(client.Read("got:hello").find("got:hello"), std::string::npos);

  RawClient large(front.Port());
  // Ten million bytes are announced and none is sent, so the refusal can rest only on the
  // Content-Length field.
  large.Send("POST /a HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: 10000000\r\n"
             "Expect: 100-continue\r\n\r\n");
  // The first 12 characters are "HTTP/1.1 " (9) and the three digits of the status.
  EXPECT_EQ(large.Read("\r\n").substr(0, 12), "HTTP/1.1 413");
}

TEST(HttpFront, ConnectionsPerAddressAreCapped) {
  HttpSettings settings;
  settings.max_connections_per_address = 2;
  HttpFront front(settings, [](HttpRequest r, HttpResponder respond) { respond(Echo(r)); });
  std::string error;
  ASSERT_TRUE(front.Bind("127.0.0.1", 0, &error)) << error;
  front.Run();
  const std::string request = "POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nhi";
  // Held by pointer so that this one connection can be ended in the middle of the test.
  auto first = std::make_unique<RawClient>(front.Port());
  RawClient second(front.Port());
  for (RawClient* c : {first.get(), &second}) {
    // Waiting for both answers makes sure the server has accepted and counted the two connections
    // before the third one comes.
    c->Send(request);
    EXPECT_NE(c->Read("got:hi").find("got:hi"), std::string::npos);
  }
  {
    // It sends no request: the 503 is the answer to connecting at all.
    RawClient third(front.Port());  // both kept alive: one too many
    const std::string answer = third.Read("\r\n\r\n");
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 503") << answer;
  }
  first.reset();  // one goes: a new one is served
  HttpReply reply;
  // The server learns of the close in its own time, so a refusal is tried again, up to 100 times
  // with 10 ms between.
  for (int i = 0; i < 100 && reply.status != 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // until the server has seen the close
    reply = HttpExchange(front.Port(), "POST", "/b", "text/plain", "ok");
  }
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, "got:ok");
}

TEST(HttpFront, FurtherFieldsAreSentUnlessTheyWouldBreakTheHead) {
  HttpFront front({}, [](HttpRequest, HttpResponder respond) {
    HttpResponse r{200, "text/plain", "unused", {}, {}};
    // Only the first field may go out. The second would add a line through its value and the third
    // through its name; the fourth, written as "Bad:Name: 3", would be read as a field Bad with
    // the value "Name: 3". Hence the lookups of "injected" and "bad" below.
    r.headers = {{"X-Kept", "yes"}, {"X-Split", "a\r\nInjected: 1"}, {"X-Bad\r\nInjected", "2"}, {"Bad:Name", "3"}};
    r.shared_body = std::make_shared<const std::string>("the kept bytes");
    respond(std::move(r));
  });
  std::string error;
  ASSERT_TRUE(front.Bind("127.0.0.1", 0, &error)) << error;
  front.Run();
  const HttpReply reply = HttpExchange(front.Port(), "GET", "/");
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.headers.at("x-kept"), "yes");
  EXPECT_EQ(reply.headers.count("x-split"), 0u);
  EXPECT_EQ(reply.headers.count("injected"), 0u);
  EXPECT_EQ(reply.headers.count("bad"), 0u);
  EXPECT_EQ(reply.body, "the kept bytes");  // the shared body, in place of the copy
}

// Behind a balancer the player's address is the last one its X-Forwarded-For names
// that is not a balancer of ours; what anyone else sends in that field counts for nothing.
TEST(HttpFront, APlayersAddressComesFromATrustedBalancerOnly) {
  const std::vector<std::string> balancers = {"10.0.0.1", "10.0.0.2", "2001:db8::a"};
  // One call of ClientAddress: the connection's own address, the X-Forwarded-For fields in the
  // order they came, and the balancers trusted.
  struct Case {
    const char* what;
    std::string peer;
    std::vector<std::string_view> fields;
    std::vector<std::string> trusted;
    std::string expected;
  };
  const Case cases[] = {
      {"no balancer trusted", "10.0.0.1", {"203.0.113.7"}, {}, "10.0.0.1"},
      {"from a player, not a balancer", "198.51.100.9", {"203.0.113.7"}, balancers, "198.51.100.9"},
      {"the balancer's player", "10.0.0.1", {"203.0.113.7"}, balancers, "203.0.113.7"},
      {"what the player wrote before it", "10.0.0.1", {"1.2.3.4, 203.0.113.7"}, balancers, "203.0.113.7"},
      {"two balancers in turn", "10.0.0.1", {" 203.0.113.7 ,	10.0.0.2 "}, balancers, "203.0.113.7"},
      {"several fields, in order", "10.0.0.1", {"1.2.3.4", "203.0.113.7"}, balancers, "203.0.113.7"},
      {"no field", "10.0.0.1", {}, balancers, "10.0.0.1"},
      {"not an address", "10.0.0.1", {"203.0.113.7, unknown"}, balancers, "10.0.0.1"},
      {"an address with a port", "10.0.0.1", {"203.0.113.7:4711"}, balancers, "10.0.0.1"},
      {"only balancers", "10.0.0.1", {"10.0.0.2"}, balancers, "10.0.0.1"},
      {"IPv4 mapped into IPv6", "::ffff:10.0.0.1", {"::ffff:203.0.113.7"}, balancers, "203.0.113.7"},
      {"IPv6 in its short form", "2001:db8::a", {"2001:DB8:0:0::7"}, balancers, "2001:db8::7"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> trusted;
    for (const auto& t : c.trusted) trusted.push_back(NormalAddress(t));
    EXPECT_EQ(ClientAddress(c.peer, c.fields, trusted), c.expected) << c.what;
  }

  // Through the front: the field of a request from a trusted address is read.
  HttpSettings settings;
  // The test's own requests come from loopback, which makes the test client the trusted balancer
  // here.
  settings.trusted_proxies = {"127.0.0.1"};
  HttpFront front(settings, [](HttpRequest r, HttpResponder respond) { respond({200, "text/plain", r.peer_address, {}, {}}); });
  std::string error;
  ASSERT_TRUE(front.Bind("127.0.0.1", 0, &error)) << error;
  front.Run();
  EXPECT_EQ(HttpExchange(front.Port(), "GET", "/", "", "", {{"X-Forwarded-For", "1.2.3.4, 203.0.113.7"}}).body,
            "203.0.113.7");
  // Without the field even a trusted peer is reported as itself.
  EXPECT_EQ(HttpExchange(front.Port(), "GET", "/").body, "127.0.0.1");
  front.Stop();
}

}  // namespace
}  // namespace quellor::server::testing
