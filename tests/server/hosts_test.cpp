// Several hosts on one network, as an operator lays them out: three server hosts, a
// database host (PostgreSQL) and a balancer (nginx), each a network namespace of the
// test's own on one bridge. Players play and submit through the balancer, and what was
// acknowledged is read back through every host and found in the database, while one
// host is cut off from the database, one is killed, and the database restarts.

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "tests/server/host_lab.h"
#include "tests/server/server_client.h"
#include "tests/server_process.h"

namespace quellor::server::testing {
namespace {

using quellor::test::ServerProcess;
using Clock = std::chrono::steady_clock;

struct Endpoint {
  std::string host;
  uint16_t port = 0;
};

std::string PostgresBin() {
  std::string newest;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
    if (std::filesystem::exists(e.path() / "bin" / "postgres")) newest = std::max(newest, (e.path() / "bin").string());
  return newest;
}

// Waits for `done` up to `limit` (a bound on the test, not a measure of speed).
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

unsigned Post(const Endpoint& at, const std::string& session, const std::string& json, std::string* cmd = nullptr) {
  std::string job, text;
  const unsigned status = PostCommandAt(at.host, at.port, session, json, std::nullopt, &job, &text);
  if (cmd) *cmd = text;
  return status;
}

std::string Login(const Endpoint& at, const std::string& device) {
  TReq_Login login;
  login.Device_Id = device;
  std::string cmd;
  if (Post(at, "", quellor::wire::Encode(login), &cmd) != 200) return {};
  const auto ret = quellor::wire::Decode<TRet_Login>(cmd);
  return ret && ret->Session_Id ? *ret->Session_Id : std::string();
}

// A genuine play of each level, made once.
const std::string& Submission(int level) {
  static std::mutex mutex;
  static std::map<int, std::string> made;
  std::lock_guard lock(mutex);
  auto& json = made[level];
  if (json.empty()) {
    const SimPlay play = GenuinePlay(level, 2, 9.5f);
    TReq_Update_LeaderBoard submit;
    submit.Level = level;
    submit.Star = play.stars;
    submit.Play_Time = play.time;
    submit.Game_Data = play.record.Encode_Data();
    json = quellor::wire::Encode(submit);
  }
  return json;
}

// Plays and submits the level: true when the submission was acknowledged.
bool PlayAndSubmit(const Endpoint& at, const std::string& session, int level) {
  TReq_Play_Game play;
  play.Level = level;
  play.Challenger_Id = -1;
  std::string job, cmd;
  if (Post(at, session, quellor::wire::Encode(play)) != 200) return false;
  return PostCommandAt(at.host, at.port, session, Submission(level), std::nullopt, &job, &cmd) == 200 &&
         job == "TRet_Update_LeaderBoard";
}

// The stars of levels 1 to 1000 as the host answers them (empty when it does not).
std::vector<int> Stars(const Endpoint& at, const std::string& session) {
  TReq_Level_Page_Data page;
  page.Page = 0;
  std::string cmd;
  if (Post(at, session, quellor::wire::Encode(page), &cmd) != 200) return {};
  const auto ret = quellor::wire::Decode<TRet_Level_Page_Data>(cmd);
  return ret && ret->Star_ary ? *ret->Star_ary : std::vector<int>{};
}

// PostgreSQL on the database host, its cluster in a folder of the test's own owned by
// nobody (it refuses to run as root). Clients on the network log in with a password
// (SCRAM), which they read from a password file, as in the operators' guide.
class DatabaseHost {
 public:
  bool Make(const HostLab& lab, int host, const std::string& dir, std::string* why) {
    lab_ = &lab;
    host_ = host;
    dir_ = dir + "/db";
    bin_ = PostgresBin();
    if (bin_.empty()) {
      *why = "no PostgreSQL here (/usr/lib/postgresql/*/bin): ./dev setup installs it";
      return false;
    }
    std::filesystem::create_directories(dir_);
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      *why = "cannot hand " + dir_ + " to the user nobody";
      return false;
    }
    std::random_device rd;
    password_ = std::to_string(rd()) + "-" + std::to_string(rd()) + "-" + std::to_string(rd());
    const std::string pwfile = dir_ + "/pw";
    std::ofstream(pwfile) << password_ << "\n";
    if (chown(pwfile.c_str(), nobody->pw_uid, nobody->pw_gid) != 0 || chmod(pwfile.c_str(), 0600) != 0) return false;
    const pid_t init = lab.Spawn(host, {bin_ + "/initdb", "-D", dir_ + "/data", "-U", "quellor", "--pwfile", pwfile,
                                        "--auth-local=trust", "--auth-host=scram-sha-256", "--no-sync", "-E", "UTF8",
                                        "--locale=C"},
                                 dir_ + "/initdb.log", true);
    int status = 0;
    const bool made = init > 0 && waitpid(init, &status, 0) == init && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::filesystem::remove(pwfile);
    if (!made) {
      *why = "initdb failed (see " + dir_ + "/initdb.log)";
      return false;
    }
    std::ofstream(dir_ + "/data/pg_hba.conf", std::ios::app) << "host all all 10.251.0.0/24 scram-sha-256\n";
    port_ = lab.FreePort(host);
    passfile_ = dir + "/pgpass";
    std::ofstream(passfile_) << lab.Address(host) << ":" << port_ << ":*:quellor:" << password_ << "\n";
    chmod(passfile_.c_str(), 0600);
    if (!Start()) {
      *why = "PostgreSQL did not start (see " + dir_ + "/log)";
      return false;
    }
    return Exec("CREATE DATABASE quellor", "postgres");
  }
  bool Start() {
    pid_ = lab_->Spawn(host_,
                       {bin_ + "/postgres", "-D", dir_ + "/data", "-p", std::to_string(port_), "-k", dir_, "-c",
                        "listen_addresses=" + lab_->Address(host_), "-c", "fsync=off", "-c", "max_connections=200"},
                       dir_ + "/log", true);
    return pid_ > 0 && WaitFor([&] { return PQping(Conninfo("postgres").c_str()) == PQPING_OK; }, std::chrono::seconds(30));
  }
  // A fast shutdown: sessions ended, what was committed written out.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGINT);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }
  ~DatabaseHost() { Stop(); }

  // The servers' database; the password comes from the password file.
  std::string Url() const {
    return "postgres://quellor@" + lab_->Address(host_) + ":" + std::to_string(port_) + "/quellor?connect_timeout=2";
  }
  const std::string& Passfile() const { return passfile_; }
  uint16_t Port() const { return port_; }

  bool Exec(const std::string& sql, const std::string& db = "quellor") const {
    PGconn* c = PQconnectdb(Conninfo(db).c_str());
    PGresult* r = PQexec(c, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    PQfinish(c);
    return ok;
  }
  // The levels the device's player has cleared with two stars, as stored.
  std::set<int> Cleared(const std::string& device) const {
    PGconn* c = PQconnectdb(Conninfo("quellor").c_str());
    const char* values[] = {device.c_str()};
    PGresult* r = PQexecParams(c,
                               "SELECT p.level FROM progress p JOIN devices d ON d.player_id = p.player_id "
                               "WHERE d.device_id = $1 AND p.stars = 2",
                               1, nullptr, values, nullptr, nullptr, 0);
    std::set<int> levels;
    if (PQresultStatus(r) == PGRES_TUPLES_OK)
      for (int i = 0; i < PQntuples(r); ++i) levels.insert(std::atoi(PQgetvalue(r, i, 0)));
    PQclear(r);
    PQfinish(c);
    return levels;
  }

 private:
  std::string Conninfo(const std::string& db) const {
    return "host=" + lab_->Address(host_) + " port=" + std::to_string(port_) + " user=quellor dbname=" + db +
           " passfile=" + passfile_ + " connect_timeout=5";
  }
  const HostLab* lab_ = nullptr;
  int host_ = -1;
  std::string dir_, bin_, password_, passfile_;
  uint16_t port_ = 0;
  pid_t pid_ = 0;
};

// Players playing level after level through one address until stopped, each keeping
// the levels whose submission was acknowledged.
class Players {
 public:
  Players(Endpoint at, int count, const std::string& prefix) {
    for (int i = 0; i < count; ++i) players_.push_back(std::make_unique<Player>(prefix + std::to_string(i)));
    for (auto& p : players_)
      threads_.emplace_back([this, at, p = p.get()] {
        std::string session;
        // Levels 1 to 200 over and over until stopped: a fast machine plays them all
        // within the test's first waits.
        for (int level = 1; !stop_;) {
          if (session.empty()) session = Login(at, p->device);
          if (!session.empty() && PlayAndSubmit(at, session, level)) {
            std::lock_guard lock(mutex_);
            p->acknowledged.insert(level);
            level = level % 200 + 1;
            ++acknowledged_;
          } else {
            ++refused_;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
        }
      });
  }
  ~Players() { Stop(); }
  void Stop() {
    stop_ = true;
    for (auto& t : threads_) t.join();
    threads_.clear();
  }
  int Acknowledged() const { return acknowledged_; }
  int Refused() const { return refused_; }
  // Until `more` submissions beyond those acknowledged so far are.
  bool AcknowledgeMore(int more) {
    const int target = acknowledged_ + more;
    return WaitFor([&] { return acknowledged_ >= target; }, std::chrono::seconds(60));
  }
  std::map<std::string, std::set<int>> Acknowledgements() {
    std::lock_guard lock(mutex_);
    std::map<std::string, std::set<int>> out;
    for (const auto& p : players_) out[p->device] = p->acknowledged;
    return out;
  }

 private:
  struct Player {
    explicit Player(std::string d) : device(std::move(d)) {}
    std::string device;
    std::set<int> acknowledged;
  };
  std::vector<std::unique_ptr<Player>> players_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::atomic<int> acknowledged_{0}, refused_{0};
};

class Hosts : public ::testing::Test {
 protected:
  static constexpr int kServers = 3;

  void SetUp() override {
    std::string why;
    lab_ = HostLab::Make(&why);
    if (!lab_) GTEST_SKIP() << "several hosts: " << why;
    if (access("/usr/sbin/nginx", X_OK) != 0) GTEST_SKIP() << "several hosts: no nginx (./dev setup installs nginx-light)";
    db_host_ = lab_->AddHost(2);
    balancer_host_ = lab_->AddHost(3);
    ASSERT_GE(db_host_, 0);
    ASSERT_GE(balancer_host_, 0);
    for (int s = 0; s < kServers; ++s) {
      server_hosts_[s] = lab_->AddHost(11 + s);
      ASSERT_GE(server_hosts_[s], 0);
    }
    ASSERT_TRUE(lab_->Enter());
    std::random_device rd;
    dir_ = "/tmp/quellor-hosts-" + std::to_string(getpid()) + "-" + std::to_string(rd());
    std::filesystem::create_directories(dir_);
    ASSERT_TRUE(db_.Make(*lab_, db_host_, dir_, &why)) << why;
    setenv("PGPASSFILE", db_.Passfile().c_str(), 1);  // the servers' password
    for (int s = 0; s < kServers; ++s) ASSERT_TRUE(StartServer(s, 0)) << "server host " << s;
    ASSERT_TRUE(StartBalancer());
  }

  void TearDown() override {
    if (!lab_) return;
    StopBalancer();
    if (HasFailure()) {  // what the balancer saw of the hosts
      std::ifstream log(dir_ + "/nginx/error.log");
      std::cout << "balancer's log:\n" << log.rdbuf() << "\n";
    }
    for (auto& server : servers_) server.reset();
    db_.Stop();
    unsetenv("PGPASSFILE");
    lab_->Leave();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  // A server on its host, on that port (0: a free one), its operators' endpoints on
  // the host's address where monitoring reaches them. The short limits keep the test
  // short; they work as the defaults do.
  bool StartServer(int s, uint16_t port) {
    auto server = std::make_unique<ServerProcess>();
    const std::string& address = lab_->Address(server_hosts_[s]);
    server->wrapper = lab_->On(server_hosts_[s]);
    server->listen = address + ":" + std::to_string(port);
    const std::string data = dir_ + "/server" + std::to_string(s);
    std::filesystem::create_directories(data);
    if (!server->Start(data, 0,
                       {"--db", db_.Url(), "--admin-listen", address + ":0", "--trusted-proxy",
                        lab_->Address(balancer_host_), "--pg-lock-timeout-ms", "2000",
                        "--pg-statement-timeout-ms", "3000", "--pg-idle-transaction-timeout-ms", "3000"}))
      return false;
    servers_[s] = std::move(server);
    return true;
  }
  Endpoint Server(int s) const { return {lab_->Address(server_hosts_[s]), servers_[s]->Port()}; }
  Endpoint Admin(int s) const { return {lab_->Address(server_hosts_[s]), servers_[s]->AdminPort()}; }
  Endpoint Balancer() const { return {lab_->Address(balancer_host_), balancer_port_}; }

  unsigned Health(int s) const {
    return HttpExchangeAt(Admin(s).host, Admin(s).port, "GET", "/healthz").status;
  }

  // nginx as the operators' guide sets it up: every server host in one upstream, a
  // command that failed for want of its host or answered 503 tried on the next (a
  // command is safe to send again: a repeated request id gets the first reply, a
  // repeated submission finds its ticket used), a host that failed left out a moment.
  bool StartBalancer() {
    const std::string conf = dir_ + "/nginx";
    std::filesystem::create_directories(conf);
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || chown(conf.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return false;
    balancer_port_ = lab_->FreePort(balancer_host_);
    std::string upstream;
    for (int s = 0; s < kServers; ++s)
      upstream += "    server " + Server(s).host + ":" + std::to_string(Server(s).port) +
                  " max_fails=1 fail_timeout=2s;\n";
    std::ofstream(conf + "/nginx.conf")
        << "daemon off;\nmaster_process off;\npid " << conf << "/nginx.pid;\nerror_log " << conf
        << "/error.log warn;\nevents { worker_connections 512; }\nhttp {\n  access_log off;\n"
        << "  client_body_temp_path " << conf << "/body;\n  proxy_temp_path " << conf << "/proxy;\n"
        << "  fastcgi_temp_path " << conf << "/fastcgi;\n  uwsgi_temp_path " << conf << "/uwsgi;\n"
        << "  scgi_temp_path " << conf << "/scgi;\n"
        << "  upstream quellor {\n" << upstream << "    keepalive 32;\n  }\n"
        << "  server {\n    listen " << Balancer().host << ":" << balancer_port_ << ";\n"
        << "    client_max_body_size 5m;\n    location / {\n      proxy_pass http://quellor;\n"
        << "      proxy_http_version 1.1;\n      proxy_set_header Connection \"\";\n"
        << "      proxy_set_header Host $host;\n"
        << "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
        << "      proxy_next_upstream error timeout http_503 non_idempotent;\n"
        << "      proxy_next_upstream_tries 3;\n      proxy_connect_timeout 2s;\n      proxy_read_timeout 20s;\n"
        << "    }\n  }\n}\n";
    nginx_pid_ = lab_->Spawn(balancer_host_, {"/usr/sbin/nginx", "-p", conf, "-e", conf + "/error.log", "-c",
                                              conf + "/nginx.conf"},
                             conf + "/out.log", true);
    return nginx_pid_ > 0 &&
           WaitFor([&] { return HttpExchangeAt(Balancer().host, balancer_port_, "GET", "/").status != 0; },
                   std::chrono::seconds(20));
  }

  void StopBalancer() {
    if (nginx_pid_ <= 0) return;
    kill(nginx_pid_, SIGKILL);
    int status = 0;
    waitpid(nginx_pid_, &status, 0);
    nginx_pid_ = 0;
  }

  // Every acknowledged submission is in the database and answered by every host.
  void ExpectAcknowledgedEverywhere(Players& players) {
    for (const auto& [device, acknowledged] : players.Acknowledgements()) {
      const std::set<int> stored = db_.Cleared(device);
      for (int level : acknowledged) EXPECT_TRUE(stored.count(level)) << device << " level " << level << " was lost";
      for (int s = 0; s < kServers; ++s) {
        const std::vector<int> stars = Stars(Server(s), Login(Server(s), device));
        ASSERT_FALSE(stars.empty()) << device << " on server host " << s;
        for (int level : acknowledged)
          EXPECT_EQ(stars[static_cast<size_t>(level - 1)], 2) << device << " level " << level << " on host " << s;
      }
    }
  }

  std::unique_ptr<HostLab> lab_;
  int db_host_ = -1, balancer_host_ = -1, server_hosts_[kServers] = {-1, -1, -1};
  std::string dir_;
  DatabaseHost db_;
  std::unique_ptr<ServerProcess> servers_[kServers];
  uint16_t balancer_port_ = 0;
  pid_t nginx_pid_ = 0;
};

TEST_F(Hosts, PlaysThroughTheBalancerAreAnsweredByEveryHost) {
  {
    Players players(Balancer(), 4, "phone-");
    ASSERT_TRUE(players.AcknowledgeMore(24));
    players.Stop();
    EXPECT_EQ(players.Refused(), 0) << "commands refused with nothing wrong";
    ExpectAcknowledgedEverywhere(players);
  }
  // The balancer spread the submissions over every host.
  for (int s = 0; s < kServers; ++s) {
    const HttpReply metrics = HttpExchangeAt(Admin(s).host, Admin(s).port, "GET", "/metrics");
    EXPECT_NE(metrics.body.find("quellor_requests_total{command=\"TReq_Update_LeaderBoard\",status=\"200\"}"),
              std::string::npos)
        << "server host " << s << " had no submission";
  }
  // Each host ranks the four players alike.
  const std::string session = Login(Server(0), "phone-0");
  for (int s = 0; s < kServers; ++s) {
    std::string cmd;
    ASSERT_EQ(Post(Server(s), session, quellor::wire::Encode(TReq_Title_Data{}), &cmd), 200u);
    const auto title = quellor::wire::Decode<TRet_Title_Data>(cmd);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->Total_LeaderBoard_User_Count, 4) << "server host " << s;
  }
}

// One host loses the database (its packets dropped, as a broken link or a firewall
// does): it answers 503 instead of hanging, the other two serve reads and writes, the
// balancer goes on, and the host serves again once the link is back.
TEST_F(Hosts, AHostCutOffFromTheDatabaseAnswers503AndRecovers) {
  if (access("/usr/sbin/nft", X_OK) != 0) GTEST_SKIP() << "no nft (./dev setup installs nftables)";
  std::string output;
  if (!lab_->Run(server_hosts_[0], {"nft", "add", "table", "inet", "quellor_probe"}, &output))
    GTEST_SKIP() << "nftables does not work in a network namespace here: " << output;
  ASSERT_TRUE(lab_->Run(server_hosts_[0], {"nft", "delete", "table", "inet", "quellor_probe"}, &output)) << output;
  Players players(Balancer(), 4, "phone-");
  ASSERT_TRUE(players.AcknowledgeMore(10));
  const std::string cut_session = Login(Server(0), "cut-phone");
  ASSERT_FALSE(cut_session.empty());

  const std::string db = lab_->Address(db_host_), port = std::to_string(db_.Port());
  ASSERT_TRUE(lab_->Run(server_hosts_[0], {"nft", "-f", "-"}, &output,
                        "table inet quellor_cut {\n"
                        "  chain out { type filter hook output priority 0; ip daddr " + db + " tcp dport " + port +
                            " drop; }\n"
                        "  chain in { type filter hook input priority 0; ip saddr " + db + " tcp sport " + port +
                            " drop; }\n"
                        "}\n"))
      << output;
  TReq_Use_Hint hint;
  hint.Use_Hint = 1;
  EXPECT_EQ(Post(Server(0), cut_session, quellor::wire::Encode(TReq_Title_Data{})), 503u) << "a read on the cut host";
  EXPECT_EQ(Post(Server(0), cut_session, quellor::wire::Encode(hint)), 503u) << "a write on the cut host";
  EXPECT_EQ(Health(0), 503u);

  // The others serve reads and writes meanwhile, a new player's as every other's.
  int64_t slowest_ms = 0;
  for (int s = 1; s < kServers; ++s) {
    const auto start = Clock::now();
    const std::string session = Login(Server(s), "during-cut-" + std::to_string(s));
    ASSERT_FALSE(session.empty()) << "server host " << s;
    EXPECT_TRUE(PlayAndSubmit(Server(s), session, 1)) << "server host " << s;
    EXPECT_EQ(Stars(Server(s), session).at(0), 2) << "server host " << s;
    EXPECT_EQ(Health(s), 200u);
    slowest_ms = std::max<int64_t>(
        slowest_ms, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  }
  EXPECT_TRUE(players.AcknowledgeMore(10)) << "the balancer's players while one host was cut off";
  std::cout << "while one host was cut off, a login, play, submit, read and health check on another took "
            << slowest_ms << " ms at most (lock time-out 2000 ms)\n";

  ASSERT_TRUE(lab_->Run(server_hosts_[0], {"nft", "delete", "table", "inet", "quellor_cut"}, &output)) << output;
  EXPECT_TRUE(WaitFor([&] { return Health(0) == 200; }, std::chrono::seconds(30))) << "the cut host came back";
  EXPECT_EQ(Post(Server(0), cut_session, quellor::wire::Encode(TReq_Title_Data{})), 200u);
  EXPECT_EQ(Stars(Server(0), Login(Server(0), "during-cut-1")).at(0), 2) << "what another host wrote meanwhile";
  players.Stop();
  ExpectAcknowledgedEverywhere(players);
}

// A host killed in the middle of its work loses nothing it acknowledged; the others
// go on, and the host started again answers what everyone did.
TEST_F(Hosts, AHostKilledUnderLoadLosesNothingAcknowledged) {
  Players players(Balancer(), 6, "phone-");
  ASSERT_TRUE(players.AcknowledgeMore(15));
  const uint16_t port = servers_[1]->Port();
  EXPECT_EQ(servers_[1]->Signal(SIGKILL), -1);
  EXPECT_TRUE(players.AcknowledgeMore(15)) << "the balancer's players after one host was killed";
  players.Stop();
  ASSERT_TRUE(StartServer(1, port)) << "the killed host started again";
  ExpectAcknowledgedEverywhere(players);
}

// The database restarts: meanwhile every host says 503 (never that a session is
// unknown), and every host serves again by itself once it is back.
TEST_F(Hosts, EveryHostRecoversByItselfFromADatabaseRestart) {
  Players players(Balancer(), 4, "phone-");
  ASSERT_TRUE(players.AcknowledgeMore(10));
  std::vector<std::string> sessions;
  for (int s = 0; s < kServers; ++s) sessions.push_back(Login(Server(s), "host-phone-" + std::to_string(s)));
  db_.Stop();
  for (int s = 0; s < kServers; ++s) {
    EXPECT_EQ(Post(Server(s), sessions[static_cast<size_t>(s)], quellor::wire::Encode(TReq_Title_Data{})), 503u)
        << "server host " << s << " with its database stopped";
    EXPECT_EQ(Health(s), 503u);
  }
  ASSERT_TRUE(db_.Start());
  for (int s = 0; s < kServers; ++s) {
    EXPECT_TRUE(WaitFor([&] { return Health(s) == 200; }, std::chrono::seconds(30))) << "server host " << s;
    EXPECT_TRUE(PlayAndSubmit(Server(s), sessions[static_cast<size_t>(s)], 1)) << "server host " << s;
  }
  EXPECT_TRUE(players.AcknowledgeMore(10)) << "the balancer's players after the restart";
  players.Stop();
  ExpectAcknowledgedEverywhere(players);
}

}  // namespace
}  // namespace quellor::server::testing
