// Sprites from the SVG sources under assets/art: each rendered by librsvg's
// rsvg-convert with the one shared style sheet, at the size its <svg> element gives.
// A source with data-slice="left top right bottom" is a 9-slice sprite: its borders
// go to a .slice file beside the picture.

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tools/media_group.h"

extern char** environ;

namespace fs = std::filesystem;

namespace media {
namespace {

bool Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "quellor-media: cannot start %s\n", args[0]);
    return false;
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// args: the rsvg-convert program (default: found on PATH).
bool MakeSprites(const GroupContext& ctx) {
  fs::path art = ctx.assets / "art";
  std::string rsvg = ctx.args.empty() ? "rsvg-convert" : ctx.args[0];
  std::vector<fs::path> sources;
  for (const auto& e : fs::recursive_directory_iterator(art))
    if (e.is_regular_file() && e.path().extension() == ".svg") sources.push_back(e.path());
  std::sort(sources.begin(), sources.end());
  if (sources.empty()) {
    std::fprintf(stderr, "quellor-media: no SVG under %s\n", art.string().c_str());
    return false;
  }
  const std::regex slice(R"re(data-slice="\s*(\d+)\s+(\d+)\s+(\d+)\s+(\d+)\s*")re");
  return ParallelFor(static_cast<int>(sources.size()), [&](int i) {
    fs::path rel = fs::relative(sources[i], art);
    fs::path png = ctx.Resource(rel.replace_extension(".png").generic_string());
    fs::create_directories(png.parent_path());
    if (!Run({rsvg, "--stylesheet", (art / "style.css").string(), "--output", png.string(), sources[i].string()})) {
      std::fprintf(stderr, "quellor-media: rsvg-convert failed on %s\n", sources[i].string().c_str());
      return false;
    }
    std::ifstream in(sources[i]);
    std::stringstream text;
    text << in.rdbuf();
    std::string svg = text.str();
    if (std::smatch m; std::regex_search(svg, m, slice)) {
      fs::path side = png;
      std::ofstream(side.replace_extension(".slice")) << m[1] << " " << m[2] << " " << m[3] << " " << m[4] << "\n";
    }
    return true;
  });
}

}  // namespace media
