#pragma once
// What every generator of the media maker shares: where it writes, where its sources
// are, and running work on several threads.

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace media {

struct GroupContext {
  std::filesystem::path out;     // a fresh folder: resources/... and shipped/... go under it
  std::filesystem::path assets;  // the source tree's assets/ (SVG, style sheet)
  std::filesystem::path generated;  // finished groups (the contact sheet reads them)
  std::vector<std::string> args;    // what follows the group on the command line
  std::filesystem::path Resource(const std::string& name) const { return out / "resources" / name; }
};

// Runs fn(0) ... fn(count - 1) on a few threads; true when every call returned true.
inline bool ParallelFor(int count, const std::function<bool(int)>& fn) {
  unsigned hw = std::thread::hardware_concurrency();
  int threads = std::max(1, std::min<int>(count, hw ? static_cast<int>(hw) / 2 + 1 : 4));
  std::atomic<int> next{0};
  std::atomic<bool> ok{true};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (int i; (i = next++) < count;)
        if (!fn(i)) ok = false;
    });
  for (auto& th : pool) th.join();
  return ok;
}

bool MakeSounds(const GroupContext& ctx);
bool MakeMusic(const GroupContext& ctx);
bool MakeTiles(const GroupContext& ctx);
bool MakeFlags(const GroupContext& ctx);
bool MakeBackgrounds(const GroupContext& ctx);
bool MakeSprites(const GroupContext& ctx);
bool MakeContactSheet(const GroupContext& ctx);

}  // namespace media
