// Makes the generated media the game loads: tile pictures and flags from the emoji
// font, sprites from the SVG sources, background scenes, sound clips and music.
//
//   quellor-media GROUP OUT CACHE ASSETS [--arg=VALUE...] [INPUT...]
//
// GROUP is one of sounds, music, tiles, flags, backgrounds, sprites. The group's result
// is kept in CACHE/GROUP-<hash>, the hash taken over the INPUT files (its sources and
// its generator's code), and installed into OUT (OUT/resources/..., OUT/shipped/...).
// When a result for the hash is cached, nothing is rendered. OUT/.stamps/GROUP records
// the installed hash and files.
//
//   quellor-media contact-sheet GENERATED OUT_DIR   one PNG of every picture, previews

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/media_group.h"

namespace fs = std::filesystem;

namespace {

// Bumped when a generator changes what it writes without a source changing.
constexpr const char* kCacheVersion = "media-1";

uint64_t Fnv(uint64_t h, const void* data, size_t size) {
  auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// Large inputs (the sound font) count by size and name; sources by their content.
std::string HashInputs(const std::string& group, const std::vector<std::string>& inputs) {
  uint64_t h = Fnv(14695981039346656037ull, kCacheVersion, std::char_traits<char>::length(kCacheVersion));
  h = Fnv(h, group.data(), group.size());
  std::vector<std::string> sorted(inputs.begin(), inputs.end());
  std::sort(sorted.begin(), sorted.end());
  for (const auto& file : sorted) {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    std::string name = fs::path(file).filename().string();
    h = Fnv(h, name.data(), name.size());
    if (ec) continue;
    if (size > (8u << 20)) {
      h = Fnv(h, &size, sizeof size);
      continue;
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    h = Fnv(h, bytes.data(), bytes.size());
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

std::vector<std::string> FilesUnder(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().filename().string()[0] != '.')
      files.push_back(fs::relative(e.path(), root).generic_string());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> ReadLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Hard links where the file system allows, copies elsewhere.
bool Install(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  fs::remove(to, ec);
  fs::create_hard_link(from, to, ec);
  if (!ec) return true;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) std::fprintf(stderr, "quellor-media: cannot install %s: %s\n", to.string().c_str(), ec.message().c_str());
  return !ec;
}

bool Render(const std::string& group, const media::GroupContext& ctx) {
  if (group == "sounds") return media::MakeSounds(ctx);
  if (group == "music") return media::MakeMusic(ctx);
  if (group == "tiles") return media::MakeTiles(ctx);
  if (group == "flags") return media::MakeFlags(ctx);
  if (group == "backgrounds") return media::MakeBackgrounds(ctx);
  if (group == "sprites") return media::MakeSprites(ctx);
  std::fprintf(stderr, "quellor-media: unknown group %s\n", group.c_str());
  return false;
}

int RunGroup(const std::string& group, const fs::path& out, const fs::path& cache, const fs::path& assets,
             const std::vector<std::string>& rest) {
  auto started = std::chrono::steady_clock::now();
  // "--arg=VALUE" is handed to the generator (a file named so is hashed like an input).
  std::vector<std::string> inputs, args;
  for (const auto& r : rest) {
    if (r.starts_with("--arg=")) args.push_back(r.substr(6));
    inputs.push_back(r.starts_with("--arg=") ? r.substr(6) : r);
  }
  std::string hash = HashInputs(group, inputs);
  fs::path result = cache / (group + "-" + hash);
  std::error_code ec;
  bool rendered = false;
  if (!fs::exists(result / ".complete", ec)) {
    fs::path work = cache / (group + "-" + hash + ".tmp" + std::to_string(getpid()));
    fs::remove_all(work, ec);
    fs::create_directories(work);
    media::GroupContext ctx{work, assets, out, args};
    if (!Render(group, ctx)) {
      std::fprintf(stderr, "quellor-media: %s failed\n", group.c_str());
      fs::remove_all(work, ec);
      return 1;
    }
    std::ofstream(work / ".complete") << hash << "\n";
    if (fs::exists(result, ec) && !fs::exists(result / ".complete", ec)) fs::remove_all(result, ec);  // a broken leftover
    fs::rename(work, result, ec);
    if (ec) {  // another build made the same result meanwhile
      fs::remove_all(work, ec);
      if (!fs::exists(result / ".complete")) return 1;
    }
    rendered = true;
    // Older results of this group are not needed any more (another build's work in progress is left alone).
    for (const auto& e : fs::directory_iterator(cache))
      if (auto name = e.path().filename().string();
          name.starts_with(group + "-") && name.find(".tmp") == std::string::npos && e.path() != result)
        fs::remove_all(e.path(), ec);
  }
  // Install: drop what the previous install of this group put there, link the new files.
  fs::path stamps = out / ".stamps";
  fs::create_directories(stamps);
  auto files = FilesUnder(result);
  files.erase(std::remove(files.begin(), files.end(), ".complete"), files.end());
  std::set<std::string> now(files.begin(), files.end());
  for (const auto& old : ReadLines(stamps / (group + ".files")))
    if (!now.count(old)) fs::remove(out / old, ec);
  bool ok = true;
  for (const auto& f : files) ok = Install(result / f, out / f) && ok;
  {
    std::ofstream list(stamps / (group + ".files"));
    for (const auto& f : files) list << f << "\n";
  }
  std::ofstream(stamps / group) << hash << "\n";
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("quellor-media: %s: %zu files %s in %.1f s\n", group.c_str(), files.size(),
              rendered ? "rendered" : "from the cache", seconds);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (SDL_Init(0) != 0 || TTF_Init() != 0 || IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG) == 0) {
    std::fprintf(stderr, "quellor-media: SDL: %s\n", SDL_GetError());
    return 1;
  }
  if (args.size() == 3 && args[0] == "contact-sheet") {
    media::GroupContext ctx{args[2], {}, args[1], {}};
    return media::MakeContactSheet(ctx) ? 0 : 1;
  }
  if (args.size() < 4) {
    std::fprintf(stderr,
                 "usage: quellor-media GROUP OUT CACHE ASSETS [INPUT...]\n"
                 "       quellor-media contact-sheet GENERATED OUT_DIR\n");
    return 2;
  }
  int rc = RunGroup(args[0], args[1], args[2], args[3], {args.begin() + 4, args.end()});
  TTF_Quit();
  IMG_Quit();
  SDL_Quit();
  return rc;
}
