/*
 * Runs a headless Chromium and drives one page of it over the DevTools protocol, on a pair of
 * pipes. Start spawns the browser and attaches to a page; after that each command goes through
 * Call, which numbers it, writes it with Send and reads with Pump until the answer with that
 * number comes. Events met on the way go through Keep into log_, so the log grows only while a
 * call or WaitForLog is reading. There is no thread or lock here, so one thread should use an
 * object. IsolateNetwork has to come before Start, as the browser inherits the namespace.
 */
#include "tests/server/headless_browser.h"

#include <fcntl.h>
#include <net/if.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program; posix_spawn hands the environment on to the
// browser.
extern char** environ;

namespace quellor::server::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The text of a console call's argument, as the console would show it.
std::string ArgumentText(const nlohmann::json& arg) {
  // Strings are shown bare and other values as JSON, so "a" gives a and 5 gives 5. NaN or Infinity
  // have no JSON form and come as unserializableValue; objects sent without their value have a
  // description; undefined has only its type.
  if (arg.contains("value")) {
    const auto& v = arg["value"];
    return v.is_string() ? v.get<std::string>() : v.dump();
  }
  if (arg.contains("unserializableValue")) return arg["unserializableValue"].get<std::string>();
  if (arg.contains("description")) return arg["description"].get<std::string>();
  return arg.value("type", std::string("?"));
}

// Four characters make three bytes, with three spare. Padding has to be taken off afterwards: four
// characters ending in "==" decode to 3 bytes, of which 1 is real. Bad input gives an empty
// string.
std::string DecodeBase64(const std::string& text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return {};
  size_t size = static_cast<size_t>(n);
  // EVP_DecodeBlock counts the padding's bytes as data.
  for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i) --size;
  out.resize(size);
  return out;
}

}  // namespace

// unshare moves the calling thread, and what it starts afterwards inherits the namespace. A new
// user namespace is refused to a process with several threads, so this belongs at the very start
// of a program.
bool HeadlessBrowser::IsolateNetwork(std::string* why) {
  if (::unshare(CLONE_NEWNET) != 0) {
    // Without root: a user namespace of our own, mapping this user to its root.
    const uid_t uid = ::geteuid();
    // The ids are read before unshare, because inside the new user namespace they show as the
    // overflow id until the maps are written.
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      *why = std::string("no network namespace: ") + std::strerror(errno);
      return false;
    }
    // The order is the kernel's: without privileges gid_map can be written only after setgroups is
    // denied. A map line reads inside, outside, count, so "0 1000 1" makes user 1000 root in here.
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq lo{};
  std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
  // The present flags are read first and IFF_UP is added, so the others stay. The comma makes that
  // step true whatever the flags are.
  const bool up = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &lo) == 0 && ((lo.ifr_flags |= IFF_UP), true) &&
                  ::ioctl(s, SIOCSIFFLAGS, &lo) == 0;
  if (s >= 0) ::close(s);
  if (!up) *why = std::string("loopback does not come up: ") + std::strerror(errno);
  return up;
}

// Sums how often the kernel found no route for an outgoing IPv4 or IPv6 packet in this network
// namespace. The counters only add up, so a caller compares the values before and after. A file
// that can't be read adds nothing.
long HeadlessBrowser::UnroutableTries() {
  long tries = 0;
  // "Ip:" names its columns on one line and gives their values on the next.
  std::ifstream v4("/proc/net/snmp");
  std::string names, values;
  // Lines are taken in pairs, and within the "Ip:" pair the nth name belongs to the nth value. The
  // labels themselves are the first words of both lines and pair up too.
  while (std::getline(v4, names) && std::getline(v4, values)) {
    if (names.rfind("Ip:", 0) != 0) continue;
    std::istringstream n(names), v(values);
    std::string name, value;
    while (n >> name && v >> value)
      if (name == "OutNoRoutes") tries += std::atol(value.c_str());
    break;
  }
  std::ifstream v6("/proc/net/snmp6");
  std::string name;
  long value = 0;
  while (v6 >> name >> value)
    if (name == "Ip6OutNoRoutes") tries += value;
  return tries;
}

std::string HeadlessBrowser::Find() {
  const char* named = std::getenv("QUELLOR_CHROMIUM");
  // An empty variable counts as unset. A path named there that can't be executed gives an empty
  // result, with no fall back to the default.
  const std::string path = named && *named ? named : "/usr/bin/chromium";
  return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

HeadlessBrowser::~HeadlessBrowser() {
  if (pid_ > 0) {
    std::string ignored;
    Call("Browser.close", nlohmann::json::object(), &ignored, std::chrono::seconds(5), true);
    // With WNOHANG waitpid returns 0 as long as the browser runs, so this polls every 20 ms for at
    // most 5 s.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Whatever of its process group still runs (its renderers) goes with it.
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, &status, WNOHANG);
  }
  if (to_browser_ >= 0) ::close(to_browser_);
  if (from_browser_ >= 0) ::close(from_browser_);
}

bool HeadlessBrowser::Start(const std::string& chromium, const std::filesystem::path& profile_dir, int width,
                            int height, std::string* error) {
  ::signal(SIGPIPE, SIG_IGN);  // a browser that died is seen as a failed write, not the end of the test
  std::filesystem::create_directories(profile_dir);
  int commands[2], replies[2];
  // Close-on-exec keeps these descriptors out of the browser, apart from the copies made for it
  // below.
  if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(replies, O_CLOEXEC) != 0) {
    *error = "no pipes";
    return false;
  }
  // The protocol's pipe is the browser's descriptors 3 (what it reads) and 4 (what it
  // writes); the ends are first moved above them so that the moves cannot collide.
  const int read_end = ::fcntl(commands[0], F_DUPFD_CLOEXEC, 10), write_end = ::fcntl(replies[1], F_DUPFD_CLOEXEC, 10);
  ::close(commands[0]);
  ::close(replies[1]);
  // These actions run in the child. dup2 clears close-on-exec on its copy, so 3 and 4 survive the
  // exec.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, read_end, 3);
  posix_spawn_file_actions_adddup2(&actions, write_end, 4);
  const std::string log_path = profile_dir.string() + ".log";
  // Standard output has to be opened first, since the next action makes standard error a copy of
  // it. The log lies beside the profile, not in it: for a profile p it is p.log.
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Group 0 means a new group whose id is the browser's own pid, so a signal to the negated pid
  // reaches its child processes as well.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);

  // The last switch makes Chromium speak the protocol on descriptors 3 and 4 instead of a port.
  // Those for background networking, updates and sync cut down requests that no page asked for.
  std::vector<std::string> args = {chromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--disable-extensions",
                                   "--disable-dev-shm-usage",
                                   "--mute-audio",
                                   "--password-store=basic",
                                   // No name is looked up: the pages are on 127.0.0.1.
                                   "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                                   "--user-data-dir=" + profile_dir.string(),
                                   "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                   "--remote-debugging-pipe"};
  // Chromium's sandbox refuses to run as root; anyone else keeps it.
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  args.push_back("about:blank");
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = ::posix_spawn(&pid_, chromium.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(read_end);
  ::close(write_end);
  // The child's ends were closed here just above; were they kept, reading would never see the end
  // of the pipe when the browser dies. Our ends are stored before rc is looked at, so the
  // destructor closes them after a failed start as well.
  to_browser_ = commands[1];
  from_browser_ = replies[0];
  if (rc != 0) {
    pid_ = -1;
    *error = "cannot start " + chromium + ": " + std::strerror(rc);
    return false;
  }
  // There is no session yet, so this goes to the browser itself. The limit is generous because it
  // includes the browser's start.
  const auto target = Call("Target.createTarget", {{"url", "about:blank"}}, error, std::chrono::seconds(30), true);
  if (!target) {
    *error = "the browser did not open a page (" + *error + "; its output is in " + log_path + ")";
    return false;
  }
  // With flatten the page's messages use the same pipe and are marked only by a sessionId, with no
  // wrapping in browser messages.
  const auto attached = Call("Target.attachToTarget", {{"targetId", (*target)["targetId"]}, {"flatten", true}},
                             error, std::chrono::seconds(20), true);
  if (!attached) return false;
  session_ = (*attached)["sessionId"].get<std::string>();
  // A domain sends its events only once enabled, so this is done before a page is loaded and its
  // first console lines are not lost.
  for (const char* domain : {"Runtime.enable", "Log.enable", "Page.enable"})
    if (!Call(domain, nlohmann::json::object(), error)) return false;
  return true;
}

bool HeadlessBrowser::Navigate(const std::string& url, std::string* error) {
  // Cleared before the command, as events of the new page may already arrive while its answer is
  // awaited. Success means that the navigation was accepted, not that the page has finished;
  // WaitForLog is for that.
  log_.clear();
  const auto result = Call("Page.navigate", {{"url", url}}, error, std::chrono::seconds(30));
  if (!result) return false;
  // An address that can't be loaded is still a successful protocol answer; the failure is in
  // errorText.
  if (result->contains("errorText")) {
    *error = "cannot load " + url + ": " + (*result)["errorText"].get<std::string>();
    return false;
  }
  return true;
}

std::optional<nlohmann::json> HeadlessBrowser::Call(const std::string& method, const nlohmann::json& params,
                                                    std::string* error, std::chrono::milliseconds limit,
                                                    bool browser_level) {
  const int id = next_id_++;
  nlohmann::json message = {{"id", id}, {"method", method}, {"params", params}};
  // The sessionId directs the command to the attached page; without it the browser itself is
  // addressed, as Browser.close and the Target commands need.
  if (!browser_level && !session_.empty()) message["sessionId"] = session_;
  if (!Send(message)) {
    *error = method + ": the browser is gone";
    return std::nullopt;
  }
  auto reply = Pump(id, Clock::now() + limit);
  if (!reply) {
    *error = method + ": no answer within " + std::to_string(limit.count()) + " ms";
    return std::nullopt;
  }
  if (reply->contains("error")) {
    *error = method + ": " + (*reply)["error"].dump();
    return std::nullopt;
  }
  return (*reply)["result"];
}

std::optional<nlohmann::json> HeadlessBrowser::Evaluate(const std::string& expression, std::string* error,
                                                        std::chrono::milliseconds limit) {
  // awaitPromise delays the answer until a promise settles, so an expression may be asynchronous;
  // returnByValue brings the result as JSON, not as a handle.
  const auto result = Call("Runtime.evaluate",
                           {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}}, error, limit);
  if (!result) return std::nullopt;
  // A script that throws is also a normal answer, with the details beside the result.
  if (result->contains("exceptionDetails")) {
    *error = expression.substr(0, 60) + ": " + (*result)["exceptionDetails"].dump();
    return std::nullopt;
  }
  const auto& value = (*result)["result"];
  // undefined comes without a value and gives a JSON null, so an empty optional is left to mean
  // failure.
  return value.contains("value") ? value["value"] : nlohmann::json();
}

std::optional<std::string> HeadlessBrowser::Screenshot(std::string* error) {
  const auto result = Call("Page.captureScreenshot", {{"format", "png"}}, error);
  if (!result || !result->contains("data")) return std::nullopt;
  std::string png = DecodeBase64((*result)["data"].get<std::string>());
  if (png.empty()) {
    *error = "the screenshot is not base64";
    return std::nullopt;
  }
  return png;
}

bool HeadlessBrowser::WaitForLog(const std::string& text, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  // seen starts at 0, so lines logged before the call count, and each line is searched once. The
  // log is searched before the deadline is checked, so a limit of 0 still looks at what is there.
  for (size_t seen = 0;;) {
    for (; seen < log_.size(); ++seen)
      if (log_[seen].find(text) != std::string::npos) return true;
    if (Clock::now() >= deadline || pid_ < 0) return false;
    // Pump stops early only for an answer or a closed pipe. No command has the id -1, so it is
    // called in slices of at most 100 ms and the log is searched in between.
    Pump(-1, std::min(deadline, Clock::now() + std::chrono::milliseconds(100)));
  }
}

std::string HeadlessBrowser::LogText() const {
  std::string text;
  for (const auto& line : log_) text += "  " + line + "\n";
  return text;
}

bool HeadlessBrowser::Send(const nlohmann::json& message) {
  std::string text = message.dump();
  // The NUL ends the message on the pipe. dump escapes control characters, so none can occur
  // inside it.
  text.push_back('\0');
  size_t sent = 0;
  while (sent < text.size()) {
    // A pipe may take only part of a long message, so the rest is sent in further turns. A browser
    // that is gone gives an error here because Start ignores SIGPIPE.
    const ssize_t n = ::write(to_browser_, text.data() + sent, text.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::optional<nlohmann::json> HeadlessBrowser::Pump(int id, Clock::time_point deadline) {
  for (;;) {
    // Whole messages end with a NUL byte.
    for (size_t end; (end = buffer_.find('\0')) != std::string::npos;) {
      // With exceptions off, broken JSON gives a discarded value and is skipped.
      auto message = nlohmann::json::parse(buffer_.substr(0, end), nullptr, false);
      buffer_.erase(0, end + 1);
      if (message.is_discarded()) continue;
      if (message.contains("id")) {
        // An answer with another number belongs to a call that had already given up, so it is
        // dropped and not taken for this one's.
        if (message["id"] == id) return message;
        continue;
      }
      if (message.contains("method")) Keep(message);
    }
    // Worked out anew each turn, so a steady stream of events can't stretch the limit. Messages
    // already buffered were handled first, so an answer that has arrived is returned even when
    // time is up.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{from_browser_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char chunk[65536];
    const ssize_t n = ::read(from_browser_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 is the end of the pipe. The browser is reaped and pid_ set to -1, by which
    // WaitForLog knows to stop.
    if (n <= 0) {
      log_.push_back("browser: its pipe closed (the browser ended)");
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      return std::nullopt;
    }
    // A message may span several reads. buffer_ outlives the call, so one that is half read at the
    // deadline is completed by the next.
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

// Turns the events a test cares about into one line each and drops the others. console.log("hi",
// 5) becomes "log: hi 5"; uncaught errors, the browser's own entries and a crash get prefixes of
// their own, which WaitForLog can search for.
void HeadlessBrowser::Keep(const nlohmann::json& event) {
  const std::string method = event["method"].get<std::string>();
  const auto& params = event.contains("params") ? event["params"] : nlohmann::json::object();
  if (method == "Runtime.consoleAPICalled") {
    std::string line = params.value("type", std::string("log")) + ":";
    for (const auto& arg : params["args"]) line += " " + ArgumentText(arg);
    log_.push_back(line);
  } else if (method == "Runtime.exceptionThrown") {
    const auto& details = params["exceptionDetails"];
    std::string line = "exception: " + details.value("text", std::string());
    if (details.contains("exception")) line += " " + ArgumentText(details["exception"]);
    log_.push_back(line);
  } else if (method == "Log.entryAdded") {
    const auto& entry = params["entry"];
    log_.push_back(entry.value("source", std::string("browser")) + ": " + entry.value("text", std::string()));
  } else if (method == "Inspector.targetCrashed") {
    log_.push_back("browser: the page crashed");
  }
}

}  // namespace quellor::server::testing
