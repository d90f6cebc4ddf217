/*
 * Takes an exclusive flock on a file in the data folder and keeps its descriptor open for as long
 * as the lock is held; on failure fd_ stays -1 and problem_ says why.
 */
#include "app/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quellor::app {

DataFolderLock::DataFolderLock(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / "quellor.lock";
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    problem_ = "cannot open " + file.string() + ": " + std::strerror(errno);
    return;
  }
  // LOCK_NB makes a taken lock fail at once with EWOULDBLOCK instead of waiting for the other game
  // to end.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    problem_ = errno == EWOULDBLOCK ? "another game is already running on the data folder " + folder.string()
                                    : "cannot lock " + file.string() + ": " + std::strerror(errno);
    ::close(fd);
    return;
  }
  fd_ = fd;
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
}

}  // namespace quellor::app
