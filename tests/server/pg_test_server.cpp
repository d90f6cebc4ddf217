/*
 * Runs a private PostgreSQL cluster for the tests. Shared builds the one server lazily. Start
 * finds the binaries, makes the folder, runs initdb to its end and then launches postgres, trying
 * again on another port when it exits early. Both children go through Spawn and append to one log
 * in the folder. Exec and Value open a connection of their own for each call, so no session state
 * carries over between calls.
 */
#include "tests/server/pg_test_server.h"

#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>
#include <vector>

extern char** environ;

namespace quellor::server::testing {
namespace {

// The error_code overload turns a missing folder into an empty loop instead of an exception. Start
// takes the empty result as "not installed". Names of equal length compare as text, so "14" sorts
// before "16".
std::string NewestBinFolder() {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    const auto bin = e.path() / "bin";
    if (std::filesystem::exists(bin / "initdb") && std::filesystem::exists(bin / "postgres")) found.push_back(bin);
  }
  if (found.empty()) return {};
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;  // "15" after "9"
  });
  return found.back();
}

// Binding to port 0 lets the kernel pick a free port, and getsockname reads it back. The port is
// released again before postgres binds it, which is why Start is ready to try another.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// Runs the program (as `nobody` when we are root), its output to `log`; the child's pid.
pid_t Spawn(std::vector<std::string> args, const std::string& log) {
  // The kernel signals the child when its parent dies, so the server does not outlive a test
  // process that never reaches the destructor. setpriv execs the program in its own place, so the
  // returned pid is the program's own.
  std::vector<std::string> full = {"/usr/bin/setpriv", "--pdeathsig", "TERM"};
  if (geteuid() == 0) {
    for (const char* a : {"--reuid=nobody", "--regid=nogroup", "--clear-groups"}) full.push_back(a);
  }
  full.push_back("--");
  full.insert(full.end(), args.begin(), args.end());
  // These pointers lead into the strings of `full`, which must not change from here until the
  // spawn.
  std::vector<char*> argv;
  for (auto& a : full) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, full[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number. A program that setpriv cannot exec shows up later, as an
  // exit status.
  return rc == 0 ? pid : -1;
}

// PQconnectdb hands back an object to be released even when connecting failed, so PQfinish runs in
// both cases.
struct Conn {
  explicit Conn(const std::string& url) : c(PQconnectdb(url.c_str())) {}
  ~Conn() { PQfinish(c); }
  PGconn* c;
};

}  // namespace

PgTestServer* PgTestServer::Shared(std::string* why) {
  static std::string reason;
  // Runs once per process, and a failure is kept too: later calls get null and the same reason
  // without a new attempt.
  static std::unique_ptr<PgTestServer> server = [] {
    std::unique_ptr<PgTestServer> s(new PgTestServer());
    if (!s->Start(&reason)) s.reset();
    return s;
  }();
  if (!server && why) *why = reason;
  return server.get();
}

bool PgTestServer::Start(std::string* why) {
  const std::string bin = NewestBinFolder();
  if (bin.empty()) {
    *why = "no PostgreSQL here (/usr/lib/postgresql/*/bin): ./dev setup installs the postgresql package";
    return false;
  }
  if (!std::filesystem::exists("/usr/bin/setpriv")) {
    *why = "no /usr/bin/setpriv (util-linux) to run PostgreSQL as an unprivileged user";
    return false;
  }
  std::random_device rd;
  // Not $TMPDIR: the user nobody must reach the folder.
  dir_ = (std::filesystem::path("/tmp") / ("quellor-pg-" + std::to_string(getpid()) + "-" +
                                                    std::to_string(rd())))
             .string();
  std::filesystem::create_directories(dir_);
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody || chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      *why = "cannot hand " + dir_ + " to the user nobody";
      return false;
    }
  }
  const std::string log = dir_ + "/log";
  // Trust authentication is what lets the URLs of UrlOf work without a password.
  const pid_t init = Spawn({bin + "/initdb", "-D", dir_ + "/data", "-A", "trust", "-U", "quellor", "--no-sync",
                            "-E", "UTF8", "--locale=C"},
                           log);
  int status = 0;
  // The check of init comes first because waitpid with -1 would wait for any child.
  if (init <= 0 || waitpid(init, &status, 0) != init || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *why = "initdb failed (see " + log + ")";
    return false;
  }
  for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
    port_ = FreePort();
    pid_ = Spawn({bin + "/postgres", "-D", dir_ + "/data", "-p", std::to_string(port_), "-k", dir_, "-c",
                  "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "synchronous_commit=off", "-c",
                  "full_page_writes=off", "-c", "max_connections=300"},
                 log);
    const std::string conninfo = "host=127.0.0.1 port=" + std::to_string(port_) + " user=quellor dbname=postgres";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until && PQping(conninfo.c_str()) != PQPING_OK) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {  // it ended: the port was taken meanwhile
        pid_ = 0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running but silent after 20 seconds: pid_ stays set so that the destructor stops it.
    if (pid_ > 0 && PQping(conninfo.c_str()) != PQPING_OK) {
      *why = "PostgreSQL did not answer (see " + log + ")";
      return false;
    }
  }
  if (pid_ <= 0) *why = "PostgreSQL would not start (see " + log + ")";
  return pid_ > 0;
}

PgTestServer::~PgTestServer() {
  if (pid_ > 0) {
    kill(pid_, SIGINT);  // the fast shutdown: sessions ended, no checkpoint wait for data we drop
    int status = 0;
    // The server must be gone before its folder is removed, or it could still be writing there.
    waitpid(pid_, &status, 0);
  }
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string PgTestServer::UrlOf(const std::string& db) const {
  return "postgres://quellor@127.0.0.1:" + std::to_string(port_) + "/" + db;
}

std::string PgTestServer::NewDatabase() {
  const std::string name = "t" + std::to_string(++databases_);
  std::string error;
  if (!Exec(UrlOf("postgres"), "CREATE DATABASE " + name, &error)) return {};
  return UrlOf(name);
}

// After a failed connection PQexec yields null, which PQresultStatus reads as a fatal error, so
// connection failures take the same path as SQL errors.
bool PgTestServer::Exec(const std::string& url, const std::string& sql, std::string* error) {
  Conn conn(url);
  PGresult* r = PQexec(conn.c, sql.c_str());
  const auto status = PQresultStatus(r);
  const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (!ok && error) *error = PQerrorMessage(conn.c);
  PQclear(r);
  return ok;
}

// A failed statement, no rows and an SQL null all give "". The text is copied before PQclear frees
// it.
std::string PgTestServer::Value(const std::string& url, const std::string& sql) {
  Conn conn(url);
  PGresult* r = PQexec(conn.c, sql.c_str());
  std::string out;
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
  PQclear(r);
  return out;
}

}  // namespace quellor::server::testing
