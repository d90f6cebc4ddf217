#pragma once
// One running game per data folder: a lock on a file in it, held for the run (flock,
// so the kernel lets it go when the process ends, however it ends). A second game on
// the same folder would start a second embedded server on the same database and log
// in as the same player.

#include <filesystem>
#include <string>

namespace quellor::app {

class DataFolderLock {
 public:
  // Takes the lock on folder/quellor.lock; Held() tells whether it was got, and
  // Problem() why not.
  explicit DataFolderLock(const std::filesystem::path& folder);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  bool Held() const { return fd_ >= 0; }
  const std::string& Problem() const { return problem_; }

 private:
  int fd_ = -1;
  std::string problem_;
};

}  // namespace quellor::app
