// The forgotten key end to end: the request in the game's form, the mail a small SMTP
// sink on loopback receives, the link followed to the page and the key set there; the
// same without a relay through the operator's command.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>

#include "common/debug_log.h"
#include "server/forgotten_key.h"
#include "server/key_hasher.h"
#include "tests/server/server_client.h"

namespace quellor::server::testing {
namespace {

// Takes mails on a loopback port: the SMTP dialogue a relay without extensions has.
class SmtpSink {
 public:
  struct Received {
    std::string rcpt;
    std::string data;
  };

  // The address is zeroed, so bind gets port 0 and the kernel picks a free one; getsockname then
  // reads back which. The thread starts last, once the socket listens and port_ is set, so a
  // client may connect as soon as the constructor returns.
  SmtpSink() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener_, 8);
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // shutdown wakes the accept that Serve is blocked in; it then fails and Serve returns, which
  // lets join finish. A dialogue still open holds join up until its client quits or closes.
  ~SmtpSink() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  uint16_t Port() const { return port_; }

  // The mails so far once there are at least n, or after 20 s whatever came.
  std::vector<Received> WaitFor(size_t n) {
    // The predicate is tested before the first wait, so mails that came earlier count too. The
    // list is copied while the lock is held; later mails don't change what the caller got.
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return mails_.size() >= n; });
    return mails_;
  }

 private:
  // One connection is served to its end before the next is accepted, so mails_ keeps the order in
  // which the mails were handed over.
  void Serve() {
    for (;;) {
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      Talk(fd);
      close(fd);
    }
  }
  static void Say(int fd, const std::string& text) { (void)!write(fd, text.data(), text.size()); }
  // TCP may split a line over two reads or put several commands in one, so bytes gather in buffer
  // and the inner loop takes out whole units until only an incomplete one is left.
  void Talk(int fd) {
    Say(fd, "220 sink\r\n");
    std::string buffer, rcpt;
    bool in_data = false;
    char chunk[4096];
    for (;;) {
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n <= 0) return;
      buffer.append(chunk, static_cast<size_t>(n));
      for (;;) {
        if (in_data) {
          // A line with a lone dot ends the mail. For "Hi\r\n.\r\n" end is 2: the stored data is
          // "Hi\r\n", keeping its own line end, and all 7 bytes leave the buffer.
          const size_t end = buffer.find("\r\n.\r\n");
          if (end == std::string::npos) break;
          {
            std::lock_guard lock(mutex_);
            mails_.push_back({rcpt, buffer.substr(0, end + 2)});
          }
          arrived_.notify_all();
          buffer.erase(0, end + 5);
          in_data = false;
          Say(fd, "250 taken\r\n");
          continue;
        }
        const size_t eol = buffer.find("\r\n");
        if (eol == std::string::npos) break;
        const std::string line = buffer.substr(0, eol);
        buffer.erase(0, eol + 2);
        const std::string verb = line.substr(0, 4);
        if (verb == "EHLO" || verb == "HELO") Say(fd, "250 sink\r\n");
        else if (verb == "RCPT") Say(fd, "250 ok\r\n"), rcpt = line.substr(line.find('<'));
        else if (verb == "DATA") Say(fd, "354 go on\r\n"), in_data = true;
        else if (verb == "QUIT") return Say(fd, "221 bye\r\n");
        else Say(fd, "250 ok\r\n");
      }
    }
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Received> mails_;
};

constexpr const char* kName = "ann@example.com";

// Only the path and query are captured, since HttpExchange takes the port separately. Text without
// a full link gives an empty string, which the tests check before they go on.
std::string LinkIn(const std::string& text) {
  std::smatch m;
  static const std::regex link(R"(http://127\.0\.0\.1:[0-9]+(/reset-key\?token=[A-Za-z0-9_-]{43}))");
  return std::regex_search(text, m, link) ? m[1].str() : std::string();
}
// An empty target gives an empty token: find returns npos, and npos + 1 wraps to 0.
std::string TokenOf(const std::string& target) { return target.substr(target.find('=') + 1); }

class ForgottenKeyTest : public ServerTest {
 protected:
  void Configure(GameServerSettings& s) override {
    // Without a sink the mail settings stay as they were, which is how the fixture without a relay
    // gets its server.
    if (!sink_) return;
    s.mail.url = "smtp://127.0.0.1:" + std::to_string(sink_->Port());
    s.mail.from = "noreply@quellor.test";
  }
  // A guest bound to kName with key 123456; its session.
  std::string Bound() {
    // The device name matters: a later test logs in with "ann-phone" again to see whether it still
    // leads to this account.
    const std::string session = LoginGuest("ann-phone");
    TReq_Set_Login bind;
    bind.Login_Name = kName;
    bind.Login_Key = "123456";
    EXPECT_EQ(Send<TRet_Set_Login>(Port(), session, bind)->Status_No, 1);
    return session;
  }
  int Forget(const std::string& session, const std::string& name) {
    TReq_Forget_Login req;
    req.Login_Name = name;
    return Send<TRet_Forget_Login>(Port(), session, req)->Status_No;
  }
  // The session asking need not belong to kName's account, so a stranger's session can probe which
  // key is valid now.
  int GetLogin(const std::string& session, const std::string& key) {
    TReq_Get_Login req;
    req.Login_Name = kName;
    req.Login_Key = key;
    return Send<TRet_Get_Login>(Port(), session, req)->Status_No;
  }
  // The fields go into the form unescaped. That holds for the token's alphabet (letters, digits,
  // '-' and '_') and for plain keys; a key with '&' or '%' would need encoding first.
  HttpReply SetKey(const std::string& token, const std::string& key, const std::string& again) {
    return HttpExchange(Port(), "POST", "/reset-key", "application/x-www-form-urlencoded",
                       "token=" + token + "&key=" + key + "&key2=" + again);
  }

  // Made together with the fixture, before SetUp runs, so Configure has a port to give to the
  // server.
  std::unique_ptr<SmtpSink> sink_ = std::make_unique<SmtpSink>();
};

TEST_F(ForgottenKeyTest, TheMailedLinkSetsANewKeyOnceAndEndsTheOldSessions) {
  const std::string ann = Bound();
  const std::string stranger = LoginGuest("stranger");
  EXPECT_EQ(Forget(stranger, "nobody@example.com"), 1);  // the same answer for an unbound address
  EXPECT_EQ(Forget(stranger, "not an address"), -1);
  EXPECT_EQ(Forget(stranger, kName), 1);
  // The unbound and the malformed address were asked for first. That the first mail is
  // nevertheless ann's shows that neither of them caused one.
  const auto mails = sink_->WaitFor(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].rcpt, std::string("<") + kName + ">");
  EXPECT_NE(mails[0].data.find("Subject: Quellor: choose a new key\r\n"), std::string::npos);
  const std::string target = LinkIn(mails[0].data);
  ASSERT_FALSE(target.empty()) << mails[0].data;

  // Opening the page must not spend the link, as the same token is posted below. The token is part
  // of the URL, hence the checks that the page is not cached and sends no referrer.
  const auto page = HttpExchange(Port(), "GET", target);
  EXPECT_EQ(page.status, 200u);
  EXPECT_EQ(page.headers.at("cache-control"), "no-store");
  EXPECT_NE(page.body.find("name=\"token\" value=\"" + TokenOf(target) + "\""), std::string::npos);
  EXPECT_NE(page.body.find("no-referrer"), std::string::npos);

  // Refusals leave the link usable.
  EXPECT_EQ(SetKey(TokenOf(target), "654321", "654320").status, 400u);
  // Both entries agree here, so it is the letters that are refused, and on the next line the
  // length of five; the pair above failed because its entries differ.
  EXPECT_EQ(SetKey(TokenOf(target), "12ab56", "12ab56").status, 400u);
  EXPECT_EQ(SetKey(TokenOf(target), "65432", "65432").status, 400u);
  EXPECT_EQ(SetKey(TokenOf(target), "654321", "654321").status, 200u);

  EXPECT_EQ(StatusOf(Port(), ann, TReq_Title_Data{}), 401u);  // the account's sessions ended
  int ann_id = 0, again_id = 0;
  // If the device were still tied to ann's account, this login would return her id. Her real id
  // comes from logging in by name with the new key.
  LoginGuest("ann-phone", &again_id);  // and its device no longer logs in as it
  TReq_Get_Login probe;
  probe.Login_Name = kName;
  probe.Login_Key = "654321";
  ann_id = Send<TRet_Get_Login>(Port(), LoginGuest("probe"), probe)->User_Data->Id;
  EXPECT_NE(again_id, ann_id);
  EXPECT_EQ(StatusOf(Port(), stranger, TReq_Title_Data{}), 200u);
  EXPECT_EQ(GetLogin(stranger, "123456"), -1);
  EXPECT_EQ(SetKey(TokenOf(target), "111111", "111111").status, 410u);  // once only
  EXPECT_EQ(HttpExchange(Port(), "GET", target).status, 410u);
  // The old key failed above and the spent link was refused with "111111", so the key set first
  // must still be the valid one.
  EXPECT_EQ(GetLogin(stranger, "654321"), 1);
}

// The page is never shown inside another site's frame, whatever it answers: the
// form, a refusal, a spent link, the wrong method.
TEST_F(ForgottenKeyTest, NoAnswerOfThePageMayBeFramed) {
  const std::string ann = Bound();
  ASSERT_EQ(Forget(ann, kName), 1);
  const auto mails = sink_->WaitFor(1);
  ASSERT_EQ(mails.size(), 1u);
  const std::string target = LinkIn(mails[0].data);
  const std::string token = TokenOf(target);
  // The order counts: the third request sets the key and so spends the link, which is why the
  // fourth, the same as the first, expects 410 instead of 200.
  const std::function<HttpReply()> answers[] = {
      [&] { return HttpExchange(Port(), "GET", target); },
      [&] { return SetKey(token, "654321", "654320"); },
      [&] { return SetKey(token, "654321", "654321"); },
      [&] { return HttpExchange(Port(), "GET", target); },
      [&] { return HttpExchange(Port(), "GET", "/reset-key?token=nothing"); },
      [&] { return HttpExchange(Port(), "PUT", "/reset-key"); },
  };
  const unsigned statuses[] = {200, 400, 200, 410, 410, 405};
  for (size_t i = 0; i < std::size(answers); ++i) {
    const HttpReply page = answers[i]();
    EXPECT_EQ(page.status, statuses[i]) << i;
    ASSERT_TRUE(page.headers.count("content-security-policy")) << i;
    EXPECT_NE(page.headers.at("content-security-policy").find("frame-ancestors 'none'"), std::string::npos) << i;
    // A missing header compares as an empty string and fails the check, where a bare at() would
    // throw.
    EXPECT_EQ(page.headers.count("x-frame-options") ? page.headers.at("x-frame-options") : "", "DENY") << i;
  }
}

TEST_F(ForgottenKeyTest, ALinkLastsAnHourAndOnlyItsDigestIsKept) {
  const std::string ann = Bound();
  EXPECT_EQ(Forget(ann, kName), 1);
  const auto mails = sink_->WaitFor(1);
  ASSERT_EQ(mails.size(), 1u);
  const std::string token = TokenOf(LinkIn(mails[0].data));

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir_ / "test.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::vector<std::string> kept;
  // sqlite3_exec takes a plain C callback, so the lambda captures nothing and gets the vector
  // through the void pointer. Returning 0 lets it go on to the next row.
  sqlite3_exec(
      db, "SELECT digest FROM reset_tokens",
      [](void* out, int, char** v, char**) {
        static_cast<std::vector<std::string>*>(out)->push_back(v[0]);
        return 0;
      },
      &kept, nullptr);
  sqlite3_close(db);
  // The whole list is compared: one row, holding the digest and not the token that was mailed.
  EXPECT_EQ(kept, std::vector<std::string>{TokenDigest(token)});

  // The clock moves by exactly the lifetime and not a second more, so the boundary itself must
  // already count as expired.
  now_ += ForgottenKey::kLink_Seconds;
  EXPECT_EQ(HttpExchange(Port(), "GET", "/reset-key?token=" + token).status, 410u);
  EXPECT_EQ(SetKey(token, "654321", "654321").status, 410u);
  EXPECT_EQ(StatusOf(Port(), ann, TReq_Title_Data{}), 200u);  // nothing happened to the account
}

TEST_F(ForgottenKeyTest, ANewLinkEndsTheEarlierOneAndAnAccountGetsThreeAnHour) {
  const std::string ann = Bound();
  // The fourth request is answered like the others although it mails nothing, so the limit can't
  // be seen from the reply.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Forget(ann, kName), 1);
  // Another account's request after them: mails go out in order, so when its mail is
  // the fourth, ann's fourth request mailed nothing.
  const std::string bob = LoginGuest("bob-phone");
  TReq_Set_Login bind;
  bind.Login_Name = "bob@example.com";
  bind.Login_Key = "123456";
  ASSERT_EQ(Send<TRet_Set_Login>(Port(), bob, bind)->Status_No, 1);
  EXPECT_EQ(Forget(bob, "bob@example.com"), 1);
  const auto mails = sink_->WaitFor(4);
  ASSERT_EQ(mails.size(), 4u);
  EXPECT_EQ(mails[3].rcpt, "<bob@example.com>");
  // Mails 0 to 2 are ann's. The third link must still work after her fourth request, so a request
  // over the limit must not end the link sent before it.
  const std::string first = TokenOf(LinkIn(mails[0].data)), last = TokenOf(LinkIn(mails[2].data));
  EXPECT_EQ(SetKey(first, "654321", "654321").status, 410u);
  EXPECT_EQ(SetKey(last, "654321", "654321").status, 200u);
}

TEST(MailMessage, HeadersCannotBeBrokenIntoAndTheTextEndsItsLinesWithCrLf) {
  MailSettings settings;
  settings.from = "noreply@quellor.test";
  // The recipient carries a CR LF and the subject a bare LF, each followed by what would be a
  // header of its own. The text mixes both line ends.
  Mail mail{"ann@example.com\r\nBcc: all@example.com", "Hello\nX-Injected: 1", "line one\nline two\r\n"};
  const std::string m = MailSender::Message(settings, mail, 1'800'000'000);
  // The line break is dropped and the rest stays, so the would-be Bcc becomes a harmless tail of
  // the To line.
  EXPECT_NE(m.find("\r\nTo: ann@example.comBcc: all@example.com\r\n"), std::string::npos) << m;
  EXPECT_EQ(m.find("\r\nBcc:"), std::string::npos);
  EXPECT_EQ(m.find("\nX-Injected"), std::string::npos);
  // rfind with position 0 matches only at the start, so Date has to be the first header.
  EXPECT_EQ(m.rfind("Date: Fri, 15 Jan 2027 08:00:00 +0000\r\n", 0), 0u);
  // The bare LF gains a CR, while the line that already ended in CR LF doesn't get a second one.
  EXPECT_NE(m.find("\r\n\r\nline one\r\nline two\r\n"), std::string::npos);
}

class ForgottenKeyWithoutRelay : public ForgottenKeyTest {
 protected:
  // All of this precedes the base SetUp: Configure must find no sink_, the clock must be right
  // when the server starts, and its first log lines should be caught too.
  void SetUp() override {
    sink_.reset();
    // The operator's command runs on the system clock.
    now_ = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    previous_ = SetDebugLogSink([this](std::string_view line) {
      std::lock_guard lock(log_mutex_);
      log_ += std::string(line) + "\n";
    });
    ForgottenKeyTest::SetUp();
  }
  void TearDown() override {
    // The log sink captures this, so it is taken out before the fixture dies, but only after the
    // base is torn down, so that lines logged until then are still kept.
    ForgottenKeyTest::TearDown();
    SetDebugLogSink(previous_);
  }
  std::string Log() {
    std::lock_guard lock(log_mutex_);
    return log_;
  }
  DebugLogSink previous_;
  std::mutex log_mutex_;
  std::string log_;
};

TEST_F(ForgottenKeyWithoutRelay, TheRequestIsLoggedAndTheOperatorsCommandPrintsALink) {
  const std::string ann = Bound();
  EXPECT_EQ(Forget(ann, kName), 1);
  EXPECT_NE(Log().find("no mail relay is set"), std::string::npos) << Log();

  // The program's own command, on the database this server runs on.
  const std::string command = std::string(QUELLOR_SERVER_BIN) + " reset-key " + kName + " --db sqlite:" +
                              (dir_ / "test.sqlite").string() + " --public-url " + server_->Url() + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  char line[512] = {0};
  // The link is expected on the first line of output. pclose comes before the fatal checks so that
  // the pipe is closed even when they fail.
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  EXPECT_EQ(pclose(pipe), 0);
  ASSERT_TRUE(got);
  const std::string target = LinkIn(line);
  ASSERT_FALSE(target.empty()) << line;
  EXPECT_EQ(std::string(line).rfind(server_->Url(), 0), 0u);
  // The token was written by another process; the running server accepts it because both use the
  // same database file.
  EXPECT_EQ(SetKey(TokenOf(target), "987654", "987654").status, 200u);
  EXPECT_EQ(GetLogin(LoginGuest("new-phone"), "987654"), 1);
  EXPECT_EQ(Log().find(TokenOf(target)), std::string::npos);  // never the token in the log

  const std::string unknown = std::string(QUELLOR_SERVER_BIN) + " reset-key nobody@example.com --db sqlite:" +
                              (dir_ / "test.sqlite").string() + " >/dev/null 2>&1";
  EXPECT_NE(std::system(unknown.c_str()), 0);
}

}  // namespace
}  // namespace quellor::server::testing
