#pragma once
// The picture-picker stand-in. On desktops Pick() starts the system's file chooser
// (zenity, else kdialog; started directly, never through a shell) and the frame loop
// watches it; a picture file dropped on the window also answers a pending pick. The
// chosen file is decoded (with the pixel limit) and handed to the callback on the main
// thread; a cancelled chooser or an unreadable file gives nullopt. Tests script the
// next answers with ScriptNext.

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/picture.h"
#include "engine/ref.h"

namespace engine {

class PicturePicker {
 public:
  using Done = std::function<void(std::optional<Picture>)>;
  ~PicturePicker();

  // A pending pick is answered with nullopt first.
  void Pick(Done done, const Trackable* owner = nullptr);
  bool Picking() const { return static_cast<bool>(done_); }
  // A pick is pending with no chooser to answer it: only a dropped file will.
  bool WaitingForDrop() const { return done_ && child_ <= 0 && !answer_; }
  // Whether the last answer came from a chosen file (false: cancelled), so that a
  // caller can tell an unusable picture from a cancelled pick.
  bool LastChosen() const { return last_chosen_; }
  void FileDropped(const std::filesystem::path& file);
  // The next pick answers with this file (nullopt: the player cancels) without a chooser.
  void ScriptNext(std::optional<std::filesystem::path> file) { scripted_.push_back(std::move(file)); }

  int64_t max_pixels = 16'000'000;
  // The file choosers tried in turn, each an argument list (the first found is used).
  std::vector<std::vector<std::string>> choosers = {
      {"zenity", "--file-selection", "--title=Picture", "--file-filter=Pictures | *.png *.jpg *.jpeg"},
      {"kdialog", "--getopenfilename", ".", "image/png image/jpeg"}};

  // Called by the frame loop.
  void Poll();

 private:
  void Answer(std::optional<std::filesystem::path> file);
  bool StartChooser();
  void StopChooser();

  Done done_;
  bool last_chosen_ = false;
  bool has_owner_ = false;
  std::weak_ptr<void> owner_;
  std::deque<std::optional<std::filesystem::path>> scripted_;
  std::optional<std::optional<std::filesystem::path>> answer_;  // due in the next Poll
  int child_ = -1;  // pid
  int pipe_ = -1;
  std::string output_;
};

}  // namespace engine
