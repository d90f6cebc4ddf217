/*
 * Collects facts about the machine once, in the constructor, from environment variables, system
 * files and the list of network interfaces, and keeps them in members that the setters can
 * replace. What cannot be read becomes an empty string, or "Desktop" for the model, and is not
 * treated as an error. Web addresses go through OpenUrl, which checks the scheme before calling a
 * replaceable opener.
 */
#include "engine/device_info.h"

#include <malloc.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "common/ascii_text.h"

#ifndef __EMSCRIPTEN__
extern char** environ;
#endif

namespace engine {
namespace {

std::string ReadLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  // A file that cannot be opened leaves line empty, so callers see a missing file and a blank one
  // alike.
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

#ifdef __EMSCRIPTEN__
// A new tab of the player's browser, detached from this page (so window.open gives
// nothing back to check).
bool LaunchBrowser(const std::string& url) {
  EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener,noreferrer"); }, url.c_str());
  return true;
}
#else
bool LaunchBrowser(const std::string& url) {
  // The list must end with a null pointer. True from here means only that the process started, not
  // that a browser opened.
  std::vector<char*> argv{const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0) return false;
  // xdg-open hands the address over and exits; reap it off the main thread.
  std::thread([pid] {
    // Without waitpid the finished child would stay a zombie. The pid is captured by value because
    // LaunchBrowser has returned by then.
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

#endif

}  // namespace

DeviceLanguage DeviceInfo::LanguageOfLocale(const std::string& raw) {
  std::string l = quellor::AsciiLower(raw);
  // LANGUAGE may hold a list: "zh_TW:en" is cut to "zh_tw" and gives ChineseTraditional.
  l = l.substr(0, l.find_first_of(".@:"));  // drop the encoding, modifier, further entries
  std::replace(l.begin(), l.end(), '-', '_');
  if (l.rfind("en", 0) == 0 && (l.size() == 2 || l[2] == '_')) return DeviceLanguage::English;
  if (l.rfind("zh", 0) != 0 || (l.size() > 2 && l[2] != '_')) return DeviceLanguage::Other;
  if (l == "zh") return DeviceLanguage::Chinese;
  // Regions are compared as whole names, so "zh_hans_hk" is not caught by its region here and
  // reaches the "hans" test below.
  if (l.find("hant") != std::string::npos || l == "zh_tw" || l == "zh_hk" || l == "zh_mo")
    return DeviceLanguage::ChineseTraditional;
  if (l.find("hans") != std::string::npos || l == "zh_cn" || l == "zh_sg")
    return DeviceLanguage::ChineseSimplified;
  return DeviceLanguage::Chinese;
}

std::string DeviceInfo::EthernetAddress(const std::string& sys_net) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(sys_net, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    names.push_back(it->path().filename().string());
  // Directory order is unspecified; sorting makes the same interface win on each run.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    std::filesystem::path dir = std::filesystem::path(sys_net) / name;
    if (ReadLine(dir / "type") != "1") continue;  // ARPHRD_ETHER
    // Wireless cards report type 1 as well, so the type alone does not rule them out.
    if (std::filesystem::exists(dir / "wireless", ec)) continue;
    // Physical devices only: virtual ones (bridges, veth, docker) have no device link.
    if (!std::filesystem::exists(dir / "device", ec)) continue;
    std::string mac = ReadLine(dir / "address");
    std::string hex;
    for (char c : mac)
      if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (hex.size() == 12 && hex != "000000000000") return hex;
  }
  return {};
}

DeviceInfo::DeviceInfo() {
  for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    // "C" and "POSIX" name no language, so the search goes on: LC_ALL=C with LANG=zh_CN.UTF-8
    // yields the latter.
    if (v && *v && std::string(v) != "C" && std::string(v) != "POSIX") {
      locale_ = v;
      break;
    }
  }
  language_ = LanguageOfLocale(locale_);
  model_ = ReadLine("/sys/devices/virtual/dmi/id/product_name");
  if (model_.empty()) model_ = "Desktop";
  identifier_ = EthernetAddress();
  opener_ = LaunchBrowser;
}

size_t DeviceInfo::AllocatedBytes() {
#ifdef __EMSCRIPTEN__
  struct mallinfo info = mallinfo();
#else
  struct mallinfo2 info = mallinfo2();
#endif
  // Large blocks that malloc maps separately are counted in hblkhd, not in uordblks, so both are
  // needed.
  return info.uordblks + info.hblkhd;
}

bool DeviceInfo::OpenUrl(const std::string& url) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
  return opener_ && opener_(url);
}

}  // namespace engine
