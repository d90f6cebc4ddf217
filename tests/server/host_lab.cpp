/*
 * Builds a private network by making namespaces and running ip inside them through nsenter. Make
 * puts the bridge's namespace at index 0, and AddHost appends one namespace per host and wires it
 * to that bridge; the index is what the other methods take. Child processes reach a namespace
 * through its /proc path, while FreePort and Enter move a thread into it by descriptor. Enter has
 * to come before Leave, which returns to the namespace Enter saved.
 */
#include "tests/server/host_lab.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace quellor::server::testing {
namespace {

std::string Which(const std::string& name) {
  for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    const std::string path = std::string(dir) + "/" + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// A new network namespace, held by the descriptor returned (-1 when it cannot be made).
// A thread of its own makes it, so the caller's stays where it is.
int NewNamespace() {
  int fd = -1;
  std::thread([&] {
    // unshare moves just the calling thread. The open descriptor keeps the new namespace alive
    // once this thread has ended.
    if (unshare(CLONE_NEWNET) == 0) fd = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  }).join();
  return fd;
}

// The pointers lead into the strings of args, so args must stay alive and unchanged until the
// spawn is done. The null at the end marks the end of the list for posix_spawn.
std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace

std::unique_ptr<HostLab> HostLab::Make(std::string* why) {
  if (geteuid() != 0) {
    *why = "making network namespaces needs root (CI runs the suite as root)";
    return nullptr;
  }
  for (const char* tool : {"ip", "nsenter", "setpriv"})
    if (Which(tool).empty()) {
      *why = std::string("no ") + tool + " here (./dev setup installs iproute2; util-linux has the others)";
      return nullptr;
    }
  std::unique_ptr<HostLab> lab(new HostLab());
  const int hub = NewNamespace();
  if (hub < 0) {
    *why = "no network namespace could be made here: " + std::string(strerror(errno));
    return nullptr;
  }
  // Must be the first entry: Run(0, ...) below and in AddHost, and Enter, take index 0 for the
  // bridge.
  lab->hosts_.push_back({hub, "10.251.0.1"});
  std::string output;
  for (const std::vector<std::string>& step :
       {std::vector<std::string>{"ip", "link", "set", "lo", "up"}, {"ip", "link", "add", "br0", "type", "bridge"},
        {"ip", "addr", "add", "10.251.0.1/24", "dev", "br0"}, {"ip", "link", "set", "br0", "up"}})
    if (!lab->Run(0, step, &output)) {
      *why = "no bridge could be made here: " + output;
      return nullptr;
    }
  return lab;
}

HostLab::~HostLab() {
  for (const Host& h : hosts_) close(h.fd);
  if (own_ >= 0) close(own_);
}

std::string HostLab::PathOf(int fd) const {
  // The pid is spelled out because nsenter opens this path from its own process, where /proc/self
  // would be nsenter. Descriptor 7 of process 1234 gives /proc/1234/fd/7.
  return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
}

int HostLab::AddHost(int number) {
  const int fd = NewNamespace();
  if (fd < 0) return -1;
  const int index = static_cast<int>(hosts_.size());
  hosts_.push_back({fd, "10.251.0." + std::to_string(number)});
  const std::string port = "h" + std::to_string(number);  // the bridge's end
  const std::vector<std::vector<std::string>> on_bridge = {
      {"ip", "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns", PathOf(fd)},
      {"ip", "link", "set", port, "master", "br0", "up"}};
  const std::vector<std::vector<std::string>> on_host = {{"ip", "link", "set", "lo", "up"},
                                                         {"ip", "addr", "add", Address(index) + "/24", "dev", "eth0"},
                                                         {"ip", "link", "set", "eth0", "up"}};
  // The bridge's side goes first: its first command creates both ends of the pair and puts eth0
  // into the host's namespace, where the steps after it configure it.
  for (const auto& step : on_bridge)
    if (!Run(0, step)) return -1;
  for (const auto& step : on_host)
    if (!Run(index, step)) return -1;
  return index;
}

std::vector<std::string> HostLab::On(int host, bool as_nobody) const {
  // The namespace is entered before setpriv changes the user, since joining it needs root's
  // rights.
  std::vector<std::string> args = {Which("nsenter"), "--net=" + PathOf(hosts_[static_cast<size_t>(host)].fd), "--",
                                   Which("setpriv"), "--pdeathsig", "KILL"};
  if (as_nobody)
    for (const char* a : {"--reuid=nobody", "--regid=nogroup", "--clear-groups"}) args.push_back(a);
  args.push_back("--");
  return args;
}

bool HostLab::Run(int host, const std::vector<std::string>& args, std::string* output, const std::string& input) const {
  std::vector<std::string> full = {Which("nsenter"), "--net=" + PathOf(hosts_[static_cast<size_t>(host)].fd), "--"};
  full.push_back(Which(args.front()).empty() ? args.front() : Which(args.front()));
  full.insert(full.end(), args.begin() + 1, args.end());
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  auto argv = Argv(full);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, full[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copies of the child's ends are closed, or the read loop below would never see the
  // end of the output.
  close(in[0]);
  close(out[1]);
  if (rc == 0 && !input.empty()) (void)!write(in[1], input.data(), input.size());  // short scripts: within the pipe
  // Gives a command that reads its standard input, such as nft -f -, its end of file.
  close(in[1]);
  std::string text;
  char buffer[4096];
  // Output is drained before waitpid, so a command that writes more than the pipe holds cannot
  // block forever.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  const bool ok = rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (output) *output = text;
  return ok;
}

pid_t HostLab::Spawn(int host, const std::vector<std::string>& args, const std::string& log, bool as_nobody) const {
  std::vector<std::string> full = On(host, as_nobody);
  full.insert(full.end(), args.begin(), args.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Follows the open of descriptor 1, so errors land in the same log.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  auto argv = Argv(full);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, full[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // nsenter and setpriv each replace themselves with the next program, so a signal to this pid
  // reaches the program itself. The caller has to wait for it.
  return rc == 0 ? pid : 0;
}

uint16_t HostLab::FreePort(int host) const {
  uint16_t port = 0;
  const Host& h = hosts_[static_cast<size_t>(host)];
  std::thread([&] {
    if (setns(h.fd, CLONE_NEWNET) != 0) return;
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, h.address.c_str(), &a.sin_addr);
    socklen_t len = sizeof a;
    // The port in the address is zero, so the kernel picks a free one and getsockname reads it
    // back. The result stays 0 when a step fails, and the port is not held after the close.
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    close(s);
  }).join();
  return port;
}

bool HostLab::Enter() {
  // Saved on the first call alone, so entering twice does not replace the starting namespace with
  // the bridge's.
  if (own_ < 0) own_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  return own_ >= 0 && setns(hosts_[0].fd, CLONE_NEWNET) == 0;
}

void HostLab::Leave() {
  // Moves the calling thread alone, so it belongs on the thread that called Enter; without an
  // earlier Enter it does nothing.
  if (own_ >= 0) (void)setns(own_, CLONE_NEWNET);
}

}  // namespace quellor::server::testing
