/*
 * Carries out a file replacement in a fixed order: folder, temporary file, data, fsync, close,
 * rename, folder flush. The target's content is untouched until the rename.
 */
#include "engine/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace engine {
namespace {

bool WriteAll(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    // write may take fewer bytes than offered: if 4 of 10 go out, the next round sends 6 from
    // offset 4.
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void SyncFolder(const std::filesystem::path& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view data, mode_t mode,
                         bool private_folder, std::optional<size_t> crash_after_bytes) {
  std::error_code ec;
  auto folder = file.parent_path();
  if (!folder.empty()) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;
    if (private_folder) chmod(folder.c_str(), 0700);
  }
  auto temp = file;
  temp += ".tmp" + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  fchmod(fd, mode);  // the umask must not widen or narrow what was asked
  if (crash_after_bytes) {
    WriteAll(fd, data.substr(0, std::min(*crash_after_bytes, data.size())));
    close(fd);
    return false;
  }
  bool ok = WriteAll(fd, data) && fsync(fd) == 0;
  // close comes first in the expression so the descriptor is released even after a failed write.
  ok = close(fd) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), file.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  // The new file is already in place, so a failed folder flush does not change the result.
  SyncFolder(folder.empty() ? std::filesystem::path(".") : folder);
  return true;
}

}  // namespace engine
