#include "server/database_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quellor::server {

std::unique_ptr<DatabaseLock> DatabaseLock::Take(const std::string& db_path, std::string* error) {
  const std::string path = db_path + ".lock";
  // flock's lock belongs to this open file: a second Take in the same process is refused
  // as well, and the lock goes with the descriptor when the process ends, however it ends.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = "cannot make the lock file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    char holder[32] = {};
    const ssize_t n = pread(fd, holder, sizeof holder - 1, 0);
    close(fd);
    if (error) {
      if (why == EWOULDBLOCK) {
        std::string pid = n > 0 ? std::string(holder, static_cast<size_t>(n)) : std::string();
        while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
        *error = "the database " + db_path + " is in use by another Quellor server" +
                 (pid.empty() ? std::string() : " (process " + pid + ")") +
                 "; stop that one first, or give this one a database of its own (--data-dir or --db)";
      } else {
        *error = "cannot lock " + path + ": " + std::strerror(why);
      }
    }
    return nullptr;
  }
  // Who holds it, for the message above.
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) == 0) {
    [[maybe_unused]] ssize_t written = pwrite(fd, pid.data(), pid.size(), 0);
  }
  return std::unique_ptr<DatabaseLock>(new DatabaseLock(fd));
}

DatabaseLock::~DatabaseLock() { close(fd_); }

}  // namespace quellor::server
