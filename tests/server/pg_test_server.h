#pragma once
// A PostgreSQL of the test process's own: initdb in a temporary folder, listening on
// 127.0.0.1 on a free port with its socket in that folder, stopped (and the folder
// removed) when the process ends. PostgreSQL refuses to run as root: as root the
// cluster runs as the system user "nobody", owner of the folder.

#include <string>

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

}  // namespace quellor::server::testing
