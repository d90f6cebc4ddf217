/*
 * Runs throwaway PostgreSQL servers for tests: one alone, or a primary with a standby streaming
 * from it. Both find the newest installed programs, make a folder under /tmp, run initdb, then
 * start postgres on a loopback port and poll until it answers. A pid above 0 marks a running
 * process that has to be stopped, and the destructors stop the processes before removing their
 * folder. A shared instance is started once per test process, and a failure is remembered with its
 * reason. Tests get fresh databases as URLs, from the pair only once the standby has replayed
 * their creation.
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

// POSIX leaves this declaration to the program; Spawn passes it on so that children inherit the
// environment.
extern char** environ;

namespace quellor::server::testing {
namespace {

std::string NewestBinFolder() {
  std::vector<std::string> found;
  std::error_code ec;
  // With the error code given, a missing folder yields an empty loop instead of an exception, and
  // so an empty result.
  for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    const auto bin = e.path() / "bin";
    if (std::filesystem::exists(bin / "initdb") && std::filesystem::exists(bin / "postgres")) found.push_back(bin);
  }
  if (found.empty()) return {};
  // The paths differ only in the version, so the shorter path has the version with fewer digits.
  // Plain text order would put "15" before "9" and choose the older one.
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;  // "15" after "9"
  });
  return found.back();
}

// Binds to port 0, reads back the number the kernel chose and lets it go again. Another process
// may take it before postgres does, which is why RunPostgres tries more than once. The result is 0
// when binding fails.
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
  // The death signal makes the kernel end the child when its parent goes, so that an aborted test
  // run does not leave a server behind.
  std::vector<std::string> full = {"/usr/bin/setpriv", "--pdeathsig", "TERM"};
  // initdb and postgres refuse to run as root.
  if (geteuid() == 0) {
    for (const char* a : {"--reuid=nobody", "--regid=nogroup", "--clear-groups"}) full.push_back(a);
  }
  // Ends setpriv's own options; what follows, such as -D, belongs to the program.
  full.push_back("--");
  full.insert(full.end(), args.begin(), args.end());
  // These pointers lead into the strings of `full`, which must not change or go away before the
  // spawn. The list has to end with a null pointer.
  std::vector<char*> argv;
  for (auto& a : full) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opened in the child before setpriv changes the user, so the log needs only the parent's
  // rights. Appending lets several programs run one after another or side by side on the same log.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  // setpriv replaces itself with the program, so this pid is the program's own and signals reach
  // it directly. Success here says only that setpriv was started; a program that cannot run shows
  // later, as an exit.
  const int rc = posix_spawn(&pid, full[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// A folder under /tmp (not $TMPDIR: the user nobody must reach it), owned by nobody when
// we are root; empty with *why when it cannot be.
std::string MakeFolder(const std::string& prefix, std::string* why) {
  std::random_device rd;
  // The pid and a random number keep test processes running at the same time out of each other's
  // folders.
  const std::string dir =
      (std::filesystem::path("/tmp") / (prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(rd()))).string();
  std::filesystem::create_directories(dir);
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    // The programs run as nobody and must create their files in here, so a folder that cannot be
    // handed over is of no use.
    if (!nobody || chown(dir.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      *why = "cannot hand " + dir + " to the user nobody";
      return {};
    }
  }
  return dir;
}

// True only for a normal exit with code 0; death by a signal counts as failure. The pid is tested
// first because waitpid with -1 would wait for any child, and could reap a running server.
bool RunToEnd(std::vector<std::string> args, const std::string& log) {
  const pid_t pid = Spawn(std::move(args), log);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ConnInfo(int port) {
  return "host=127.0.0.1 port=" + std::to_string(port) + " user=quellor dbname=postgres";
}

// Starts postgres on the data folder, listening on 127.0.0.1 on a free port (or on
// *port when it is set already) with its socket in `socket_dir`; its pid, or 0 with *why.
pid_t RunPostgres(const std::string& bin, const std::string& data, const std::string& socket_dir,
                  const std::string& log, const std::vector<std::string>& settings, int* port, std::string* why) {
  // Noted before the loop, because the loop itself writes *port. A given port gets one attempt, a
  // chosen one up to five, each with a new number.
  const bool port_given = *port > 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (!port_given) *port = FreePort();
    // The socket goes into the test's own folder, as the system's default place may not be
    // writable for this user.
    std::vector<std::string> args = {bin + "/postgres", "-D", data, "-p", std::to_string(*port), "-k", socket_dir,
                                     "-c", "listen_addresses=127.0.0.1"};
    for (const auto& setting : settings) {
      args.push_back("-c");
      args.push_back(setting);
    }
    pid_t pid = Spawn(args, log);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (pid > 0 && std::chrono::steady_clock::now() < until && PQping(ConnInfo(*port).c_str()) != PQPING_OK) {
      // The child is reaped here, so pid becomes 0: both checks below are then passed over and the
      // next attempt begins.
      if (waitpid(pid, &status, WNOHANG) == pid) {  // it ended: the port was taken meanwhile
        pid = 0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running but silent after 20 seconds. That is no clash over a port, so it is killed and
    // reaped, and no other port is tried.
    if (pid > 0 && PQping(ConnInfo(*port).c_str()) != PQPING_OK) {
      *why = "PostgreSQL did not answer (see " + log + ")";
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return 0;
    }
    if (pid > 0) return pid;
    if (port_given) break;
  }
  *why = "PostgreSQL would not start (see " + log + ")";
  return 0;
}

// Waits until the process is gone, so its folder can be removed and its port used again. Setting
// the pid to 0 makes a second call do nothing, as when the standby was stopped before its pair is
// destroyed.
void StopPostgres(int* pid) {
  if (*pid <= 0) return;
  kill(*pid, SIGINT);  // the fast shutdown: sessions ended, no checkpoint wait for data we drop
  int status = 0;
  waitpid(*pid, &status, 0);
  *pid = 0;
}

// Owns one libpq connection for the length of a scope and must not be copied, or it would be
// finished twice. A failed connection still gives an object, on which PQexec fails, so callers see
// the failure in the result's status.
struct Conn {
  explicit Conn(const std::string& url) : c(PQconnectdb(url.c_str())) {}
  ~Conn() { PQfinish(c); }
  PGconn* c;
};

// The newest PostgreSQL's programs; empty with *why when there are none to run here.
std::string BinFolder(std::string* why) {
  const std::string bin = NewestBinFolder();
  if (bin.empty()) {
    *why = "no PostgreSQL here (/usr/lib/postgresql/*/bin): ./dev setup installs the postgresql package";
    return {};
  }
  // Checked up front so that the reason names setpriv, without which no Spawn can work.
  if (!std::filesystem::exists("/usr/bin/setpriv")) {
    *why = "no /usr/bin/setpriv (util-linux) to run PostgreSQL as an unprivileged user";
    return {};
  }
  return bin;
}

}  // namespace

PgTestServer* PgTestServer::Shared(std::string* why) {
  // Declared before the server because the server's initialiser writes to it. That initialiser
  // runs once, so after a failure later callers get null and the same reason without another
  // attempt.
  static std::string reason;
  static std::unique_ptr<PgTestServer> server = [] {
    std::unique_ptr<PgTestServer> s(new PgTestServer());
    if (!s->Start(&reason)) s.reset();
    return s;
  }();
  if (!server && why) *why = reason;
  return server.get();
}

bool PgTestServer::Start(std::string* why) {
  const std::string bin = BinFolder(why);
  if (bin.empty()) return false;
  dir_ = MakeFolder("quellor-pg", why);
  if (dir_.empty()) return false;
  const std::string log = dir_ + "/log";
  // Trust authentication and the superuser quellor match the URLs handed out below, which carry no
  // password. The C locale keeps sorting independent of the machine.
  if (!RunToEnd({bin + "/initdb", "-D", dir_ + "/data", "-A", "trust", "-U", "quellor", "--no-sync", "-E", "UTF8",
                 "--locale=C"},
                log)) {
    *why = "initdb failed (see " + log + ")";
    return false;
  }
  // The first three settings give up surviving a crash for speed, which costs nothing with data
  // that is thrown away.
  pid_ = RunPostgres(bin, dir_ + "/data", dir_, log,
                     {"fsync=off", "synchronous_commit=off", "full_page_writes=off", "max_connections=300"}, &port_,
                     why);
  return pid_ > 0;
}

PgTestServer::~PgTestServer() {
  StopPostgres(&pid_);
  // With an error code the removal does not throw, which a destructor must not do.
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string PgTestServer::UrlOf(const std::string& db) const {
  return "postgres://quellor@127.0.0.1:" + std::to_string(port_) + "/" + db;
}

// The counter gives t1, t2 and so on, so tests sharing the server do not meet in one database.
// Empty when the creation failed.
std::string PgTestServer::NewDatabase() {
  const std::string name = "t" + std::to_string(++databases_);
  std::string error;
  if (!Exec(UrlOf("postgres"), "CREATE DATABASE " + name, &error)) return {};
  return UrlOf(name);
}

// Opens a connection of its own for the call, so session settings and open transactions do not
// carry over to the next. With several statements in sql, the status is that of the last one run.
bool PgTestServer::Exec(const std::string& url, const std::string& sql, std::string* error) {
  Conn conn(url);
  PGresult* r = PQexec(conn.c, sql.c_str());
  const auto status = PQresultStatus(r);
  const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (!ok && error) *error = PQerrorMessage(conn.c);
  PQclear(r);
  return ok;
}

// The first column of the first row as text. A failure, no row and an SQL NULL all give the empty
// string, so callers cannot tell them apart.
std::string PgTestServer::Value(const std::string& url, const std::string& sql) {
  Conn conn(url);
  PGresult* r = PQexec(conn.c, sql.c_str());
  std::string out;
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
  PQclear(r);
  return out;
}

// The primary must be answering before its data can be copied, and the copy be complete before the
// standby starts. An early return destroys the pair, which stops whatever was already running.
std::unique_ptr<PgStandbyPair> PgStandbyPair::Start(std::string* why) {
  std::unique_ptr<PgStandbyPair> pair(new PgStandbyPair());
  pair->bin_ = BinFolder(why);
  if (pair->bin_.empty()) return nullptr;
  pair->dir_ = MakeFolder("quellor-pg-pair", why);
  if (pair->dir_.empty()) return nullptr;
  const std::string& bin = pair->bin_;
  const std::string& dir = pair->dir_;
  pair->log_ = dir + "/log";
  if (!RunToEnd({bin + "/initdb", "-D", dir + "/primary", "-A", "trust", "-U", "quellor", "--no-sync", "-E", "UTF8",
                 "--locale=C"},
                pair->log_)) {
    *why = "initdb failed (see " + pair->log_ + ")";
    return nullptr;
  }
  // Replication connections from 127.0.0.1 are trusted by initdb's -A trust.
  pair->primary_pid_ = RunPostgres(bin, dir + "/primary", dir, pair->log_,
                                   {"fsync=off", "max_connections=100", "wal_level=replica", "max_wal_senders=4"},
                                   &pair->primary_port_, why);
  if (pair->primary_pid_ <= 0) return nullptr;
  // -R writes the settings that make the copy start as a standby of this primary, and -X stream
  // adds the log written during the copying. The fast checkpoint avoids waiting for a spread-out
  // one.
  if (!RunToEnd({bin + "/pg_basebackup", "-h", "127.0.0.1", "-p", std::to_string(pair->primary_port_), "-U",
                 "quellor", "-D", dir + "/standby", "-R", "-X", "stream", "--no-sync", "--checkpoint=fast"},
                pair->log_)) {
    *why = "pg_basebackup failed (see " + pair->log_ + ")";
    return nullptr;
  }
  if (!pair->StartStandby()) {
    *why = "the standby would not start (see " + pair->log_ + ")";
    return nullptr;
  }
  return pair;
}

PgStandbyPair* PgStandbyPair::Shared(std::string* why) {
  static std::string reason;
  static std::unique_ptr<PgStandbyPair> pair = Start(&reason);
  if (!pair && why) *why = reason;
  return pair.get();
}

// The port stays set when the standby is stopped, so a restart listens where it did before and
// URLs already handed out remain valid.
bool PgStandbyPair::StartStandby() {
  if (standby_pid_ > 0) return true;
  std::string why;
  // max_connections must not be lower than the primary's 100, or the standby cannot serve queries
  // while it replays.
  standby_pid_ = RunPostgres(bin_, dir_ + "/standby", dir_, log_, {"fsync=off", "max_connections=100", "hot_standby=on"},
                             &standby_port_, &why);
  return standby_pid_ > 0;
}

void PgStandbyPair::StopStandby() { StopPostgres(&standby_pid_); }

PgStandbyPair::~PgStandbyPair() {
  // The standby goes first, so the primary's shutdown has no receiver left to wait for.
  StopPostgres(&standby_pid_);
  StopPostgres(&primary_pid_);
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

// Gives the primary's URL, then the standby's; both are empty on failure. The database is created
// on the primary alone and reaches the standby by replay, hence the wait.
std::pair<std::string, std::string> PgStandbyPair::NewDatabase() {
  const std::string name = "r" + std::to_string(++databases_);
  const auto url = [&](int port, const std::string& db) {
    return "postgres://quellor@127.0.0.1:" + std::to_string(port) + "/" + db;
  };
  if (!PgTestServer::Exec(url(primary_port_, "postgres"), "CREATE DATABASE " + name) || !WaitReplayed()) return {};
  return {url(primary_port_, name), url(standby_port_, name)};
}

// True once the standby has replayed all that the primary had flushed, false after 20 seconds. A
// stopped standby answers with the empty string, which is not "t", so it too ends in false.
bool PgStandbyPair::WaitReplayed() {
  const std::string primary = "postgres://quellor@127.0.0.1:" + std::to_string(primary_port_) + "/postgres";
  const std::string standby = "postgres://quellor@127.0.0.1:" + std::to_string(standby_port_) + "/postgres";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    // Asked anew in each round, so writes made while waiting are covered too. The comparison is
    // made as pg_lsn because text would order 0/A000000 after 0/10000000.
    const std::string flushed = PgTestServer::Value(primary, "SELECT pg_current_wal_flush_lsn()::text");
    if (!flushed.empty() &&
        PgTestServer::Value(standby, "SELECT pg_last_wal_replay_lsn() >= '" + flushed + "'::pg_lsn") == "t")
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace quellor::server::testing
