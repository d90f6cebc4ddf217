#pragma once
// One serving process per SQLite file: a lock on PATH.lock beside the database, held
// while a server runs on it. SQLite itself would let two processes share the file, and
// each would then keep its own players and rankings in memory, out of step.

#include <memory>
#include <string>

namespace quellor::server {

class DatabaseLock {
 public:
  // Takes the lock of db_path without waiting; null with a reason (naming the process
  // that holds it) when another holder has it or the lock file cannot be made.
  static std::unique_ptr<DatabaseLock> Take(const std::string& db_path, std::string* error);
  ~DatabaseLock();
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;

 private:
  explicit DatabaseLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace quellor::server
