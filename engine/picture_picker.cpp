/*
 * Handles one picture pick at a time. The answer comes from a scripted entry, a chooser process's
 * output or a dropped file, and waits in answer_ until Poll passes it to Answer, which decodes the
 * picture and calls the callback. child_ and pipe_ describe the running chooser and are set and
 * cleared together.
 */
#include "engine/picture_picker.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "common/debug_log.h"
#include "engine/engine.h"
#include "engine/image_codec.h"
#include "engine/resource_store.h"

extern char** environ;

namespace engine {

PicturePicker::~PicturePicker() { StopChooser(); }

void PicturePicker::Pick(Done done, const Trackable* owner) {
  if (done_) {
    auto old = std::move(done_);
    StopChooser();
    old(std::nullopt);
  }
  done_ = std::move(done);
  // An empty weak_ptr also reads as expired, so this flag tells a pick without an owner from one
  // whose owner is gone.
  has_owner_ = owner != nullptr;
  owner_ = owner ? owner->Token() : std::weak_ptr<void>();
  answer_.reset();
  if (!scripted_.empty()) {
    answer_ = scripted_.front();
    scripted_.pop_front();
    return;
  }
  if (!StartChooser()) quellor::DebugLog("Picture picker: no file chooser; drop a picture on the window");
}

void PicturePicker::FileDropped(const std::filesystem::path& file) {
  if (!done_) return;
  StopChooser();
  answer_ = file;
}

bool PicturePicker::StartChooser() {
#ifdef __EMSCRIPTEN__
  return false;  // a page starts no programs
#else
  for (const auto& args : choosers) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the chooser; the copy made on its standard output
    // does not inherit the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      continue;
    }
    // Lets the read in Poll return at once when the chooser has written nothing, instead of
    // stalling the frame.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    child_ = pid;
    pipe_ = fds[0];
    output_.clear();
    return true;
  }
  return false;
#endif
}

void PicturePicker::StopChooser() {
  if (child_ > 0) {
    kill(child_, SIGTERM);
    int status = 0;
    // Collects the ended child so that no zombie process is left.
    waitpid(child_, &status, 0);
  }
  if (pipe_ >= 0) close(pipe_);
  child_ = -1;
  pipe_ = -1;
}

void PicturePicker::Poll() {
  if (child_ > 0) {
    char buffer[512];
    ssize_t n;
    while ((n = read(pipe_, buffer, sizeof buffer)) > 0) output_.append(buffer, static_cast<size_t>(n));
    int status = 0;
    // WNOHANG gives 0 while the chooser runs. Once it has ended, the pipe is read again for output
    // written after the first read.
    if (waitpid(child_, &status, WNOHANG) == child_) {
      while ((n = read(pipe_, buffer, sizeof buffer)) > 0) output_.append(buffer, static_cast<size_t>(n));
      close(pipe_);
      child_ = -1;
      pipe_ = -1;
      while (!output_.empty() && (output_.back() == '\n' || output_.back() == '\r')) output_.pop_back();
      // The outer optional says an answer is due, the inner one whether a file was chosen. A
      // failed exit or empty output therefore still answers, as a cancel.
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !output_.empty()) answer_ = std::filesystem::path(output_);
      else answer_ = std::optional<std::filesystem::path>();
    }
  }
  if (answer_ && done_) {
    auto file = std::move(*answer_);
    answer_.reset();
    Answer(std::move(file));
  }
}

void PicturePicker::Answer(std::optional<std::filesystem::path> file) {
  auto done = std::move(done_);
  // Cleared before the callback runs, so the callback can start a new pick without it being taken
  // for a pending one.
  done_ = nullptr;
  last_chosen_ = file.has_value();
  if (has_owner_ && owner_.expired()) return;
  std::optional<Picture> picture;
  if (file) {
    auto bytes = ResourceStore::ReadFile(*file);
    ImageCodec* codec = Engine::Current().Codec();
    std::string error;
    if (bytes && codec) {
      picture = DecodePicture(*codec, std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()),
                              max_pixels, error);
    }
    if (!picture) quellor::DebugLog("Picture picker: the chosen file cannot be used" + (error.empty() ? "" : ": " + error));
  }
  // A chosen file that fails to decode gives nullopt like a cancel; last_chosen_ tells them apart.
  done(std::move(picture));
}

}  // namespace engine
