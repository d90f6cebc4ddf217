#pragma once
// Hosts of a test's own on one bridge, on this machine alone: each host a network
// namespace joined to the bridge (in a namespace of its own) by a veth pair, with an
// address of 10.251.0.0/24. The namespaces are held by descriptors of the test process
// and have no names, so parallel runs never meet and they go with the process however
// it ends; every program started in them is ended (SIGKILL) when the thread that started
// it ends. Needs root (CAP_SYS_ADMIN and CAP_NET_ADMIN) and ip, nsenter and setpriv.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quellor::server::testing {

class HostLab {
 public:
  // The bridge's namespace, its address 10.251.0.1; null with *why where hosts cannot
  // be made here.
  static std::unique_ptr<HostLab> Make(std::string* why);
  ~HostLab();
  HostLab(const HostLab&) = delete;
  HostLab& operator=(const HostLab&) = delete;

  // A new host at 10.251.0.<number> (2 to 254) with its loopback up: its index.
  int AddHost(int number);
  const std::string& Address(int host) const { return hosts_[static_cast<size_t>(host)].address; }

  // The command line that runs a program on the host: what follows it is the program
  // and its arguments, run by the user nobody when asked (which root-refusing programs
  // need), ended when the calling thread ends.
  std::vector<std::string> On(int host, bool as_nobody = false) const;
  // Runs a short command there (ip, nft) and waits for it: false with its output.
  bool Run(int host, const std::vector<std::string>& args, std::string* output = nullptr,
           const std::string& input = "") const;
  // Starts a program there (On(host, as_nobody) + args) with its output appended to
  // `log`; its pid (0 when it could not start).
  pid_t Spawn(int host, const std::vector<std::string>& args, const std::string& log, bool as_nobody = false) const;
  // A TCP port nothing listens on at that host's address.
  uint16_t FreePort(int host) const;

  // Moves the calling thread (and the threads it starts from then on) onto the bridge's
  // namespace, where the hosts' addresses are reached; Leave() moves it back.
  bool Enter();
  void Leave();

 private:
  HostLab() = default;
  struct Host {
    int fd = -1;  // the namespace
    std::string address;
  };
  std::string PathOf(int fd) const;
  std::vector<Host> hosts_;  // [0]: the bridge's
  int own_ = -1;              // the namespace the test process started in
};

}  // namespace quellor::server::testing
