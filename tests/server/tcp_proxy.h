#pragma once
// A TCP forwarder on a free loopback port to a loopback port, which the test can cut:
// while it is down every connection through it is closed and new ones are closed at
// once, as a database that went away looks to its clients.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace quellor::server::testing {

class TcpProxy {
 public:
  explicit TcpProxy(uint16_t target_port);
  ~TcpProxy();
  TcpProxy(const TcpProxy&) = delete;
  TcpProxy& operator=(const TcpProxy&) = delete;

  uint16_t Port() const { return port_; }
  void SetDown(bool down);
  // While silent, nothing is forwarded either way and new connections are taken but
  // never answered, as a database host cut off by a firewall that drops packets looks
  // (nothing is refused or reset); after it, the connections taken meanwhile are closed.
  void SetSilent(bool silent);

 private:
  void AcceptLoop();
  void Pump(int client, int server);

  uint16_t target_port_;
  uint16_t port_ = 0;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> down_{false};
  std::atomic<bool> silent_{false};
  std::vector<int> held_;  // connections taken while silent
  std::mutex mutex_;
  std::vector<int> open_;  // both ends of every forwarded connection
  std::vector<std::thread> pumps_;
  std::thread acceptor_;
};

}  // namespace quellor::server::testing
