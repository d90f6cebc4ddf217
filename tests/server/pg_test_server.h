#pragma once
// A PostgreSQL of the test process's own: initdb in a temporary folder, listening on
// 127.0.0.1 on a free port with its socket in that folder, stopped (and the folder
// removed) when the process ends. PostgreSQL refuses to run as root: as root the
// cluster runs as the system user "nobody", owner of the folder.

#include <memory>
#include <string>
#include <utility>

namespace quellor::server::testing {

class PgTestServer {
 public:
  // The process's server, started at the first call; null when it cannot run here
  // (*why says what is missing).
  static PgTestServer* Shared(std::string* why);

  // A new empty database: its connection string.
  std::string NewDatabase();
  // Runs statements as the superuser on that database; false with the message.
  static bool Exec(const std::string& url, const std::string& sql, std::string* error = nullptr);
  // The first column of the first row, as text ("" when none).
  static std::string Value(const std::string& url, const std::string& sql);

  ~PgTestServer();

 private:
  PgTestServer() = default;
  bool Start(std::string* why);
  std::string UrlOf(const std::string& db) const;

  std::string dir_;
  int port_ = 0;
  int pid_ = 0;
  int databases_ = 0;
};

// A primary and a streaming standby of its own (pg_basebackup -R), each in a folder
// of its own on a free port, both stopped and removed when it goes. The primary keeps
// synchronous_commit on, so that an acknowledged commit is one the standby can have.
class PgStandbyPair {
 public:
  // Null when it cannot run here (*why says what is missing or failed).
  static std::unique_ptr<PgStandbyPair> Start(std::string* why);
  // The process's pair, started at the first call and removed when the process ends.
  static PgStandbyPair* Shared(std::string* why);
  ~PgStandbyPair();

  // A new empty database on the primary, there on the standby as well: the two
  // connection strings.
  std::pair<std::string, std::string> NewDatabase();
  // Until the standby has replayed what the primary has flushed (false after 20 s).
  bool WaitReplayed();
  void StopStandby();
  bool StartStandby();  // on its old port; true when it runs already

 private:
  PgStandbyPair() = default;
  std::string bin_, dir_, log_;
  int primary_port_ = 0, standby_port_ = 0;
  int primary_pid_ = 0, standby_pid_ = 0;
  int databases_ = 0;
};

}  // namespace quellor::server::testing
