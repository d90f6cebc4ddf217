#pragma once
// A quellor-server process of the build (QUELLOR_SERVER_BIN) on a free loopback port,
// for the suites that stop, kill or limit a real server.

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace quellor::test {

// A quellor-server process of the build, its addresses read from its first two lines.
class ServerProcess {
 public:
  // fd_limit: the process's limit of open descriptors, when not 0.
  bool Start(const std::string& data_dir, rlim_t fd_limit = 0, const std::vector<std::string>& extra = {}) {
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string bin = QUELLOR_SERVER_BIN;
    // Its clients submit at once the plays their simulator made in no time.
    std::vector<std::string> args = wrapper;
    for (const std::string& a : {bin, std::string("--listen"), listen, std::string("--data-dir"), data_dir,
                                 std::string("--threads"), std::string("2"), std::string("--play-time-slack"),
                                 std::string("1000000")})
      args.push_back(a);
    const std::string program = args.front();
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    rlimit own{};
    getrlimit(RLIMIT_NOFILE, &own);
    if (fd_limit > 0) {
      rlimit lower = own;
      lower.rlim_cur = fd_limit;  // inherited by the child; ours comes back at once
      setrlimit(RLIMIT_NOFILE, &lower);
    }
    // Out of descriptors, UBSan's vptr check cannot make the pipe it probes memory
    // with and reports a bad vptr where there is none: that run suppresses the check
    // (by its flag name, "vptr": the object it would name is what it cannot read).
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (fd_limit == 0 || std::string_view(*e).rfind("UBSAN_OPTIONS=", 0) != 0) env.push_back(*e);
    if (fd_limit > 0) {
      const std::string suppressions = data_dir + "/ubsan-suppressions.txt";
      std::ofstream(suppressions) << "vptr:*\n";
      env.push_back("UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=" + suppressions);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    if (fd_limit > 0) setrlimit(RLIMIT_NOFILE, &own);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      return false;
    }
    // "listening on URL", then "operators' endpoints on port PORT of HOST".
    FILE* stream = fdopen(out[0], "r");
    char line[256] = {0}, admin[256] = {0};
    const bool got = std::fgets(line, sizeof line, stream) != nullptr &&
                     std::fgets(admin, sizeof admin, stream) != nullptr;
    std::fclose(stream);
    const std::string text = got ? line : "", admin_text = got ? admin : "";
    const size_t colon = text.rfind(':');
    constexpr std::string_view kAdmin = "operators' endpoints on port ";
    if (text.rfind("listening on http", 0) != 0 || colon == std::string::npos || admin_text.rfind(kAdmin, 0) != 0)
      return false;
    admin_port_ = static_cast<uint16_t>(std::stoi(admin_text.substr(kAdmin.size())));
    url_ = text.substr(std::string_view("listening on ").size());
    while (!url_.empty() && (url_.back() == '\n' || url_.back() == '\r')) url_.pop_back();
    port_ = static_cast<uint16_t>(std::stoi(text.substr(colon + 1)));
    return true;
  }
  // The process's exit status, or -1 when it was ended by a signal.
  int Signal(int sig) {
    if (pid_ <= 0) return -1;
    kill(pid_, sig);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Stops (SIGSTOP) or resumes (SIGCONT) the process.
  void Freeze(bool frozen) { kill(pid_, frozen ? SIGSTOP : SIGCONT); }
  ~ServerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGCONT);
      Signal(SIGKILL);
    }
  }
  uint16_t Port() const { return port_; }
  uint16_t AdminPort() const { return admin_port_; }
  pid_t Pid() const { return pid_; }
  // Its address as it printed it ("http://127.0.0.1:PORT/", https with a certificate).
  const std::string& Url() const { return url_; }
  std::string listen = "127.0.0.1:0";  // the --listen of the next Start
  // A command the program runs through (entering a network namespace), which execs it
  // in the same process; empty: the program itself.
  std::vector<std::string> wrapper;

 private:
  pid_t pid_ = 0;
  uint16_t port_ = 0;
  uint16_t admin_port_ = 0;
  std::string url_;
};

}  // namespace quellor::test
