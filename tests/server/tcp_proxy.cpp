/*
 * Forwards each accepted loopback connection to the target port on a thread of its own. The accept
 * thread opens the second socket, records both ends and starts a pump that copies bytes both ways
 * until either end finishes. Atomic flags steer these threads, while the mutex guards the
 * descriptor lists.
 */
#include "tests/server/tcp_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace quellor::server::testing {
namespace {

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

}  // namespace

TcpProxy::TcpProxy(uint16_t target_port) : target_port_(target_port) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the kernel choose a free port, which getsockname then writes back into the
  // address.
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener_, 64) == 0 &&
      getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TcpProxy::~TcpProxy() {
  stop_ = true;
  SetDown(true);
  SetSilent(false);
  // The acceptor appends to pumps_, so it must have ended before that vector is walked.
  acceptor_.join();
  for (auto& t : pumps_) t.join();
  close(listener_);
}

void TcpProxy::SetDown(bool down) {
  down_ = down;
  if (!down) return;
  std::lock_guard lock(mutex_);
  // Only shuts down: the pump's recv then returns 0, and the pump itself closes the descriptors.
  for (int fd : open_) shutdown(fd, SHUT_RDWR);
}

void TcpProxy::SetSilent(bool silent) {
  silent_ = silent;
  if (silent) return;
  std::lock_guard lock(mutex_);
  for (int fd : held_) close(fd);
  held_.clear();
}

void TcpProxy::AcceptLoop() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    // The 20 ms timeout bounds how long a change of stop_ goes unnoticed.
    if (poll(&p, 1, 20) <= 0) continue;
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    if (down_) {
      close(client);
      continue;
    }
    if (silent_) {
      std::lock_guard lock(mutex_);
      held_.push_back(client);
      continue;
    }
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in target = Loopback(target_port_);
    if (connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
      close(server);
      close(client);
      continue;
    }
    std::lock_guard lock(mutex_);
    open_.push_back(client);
    open_.push_back(server);
    pumps_.emplace_back([this, client, server] { Pump(client, server); });
  }
}

void TcpProxy::Pump(int client, int server) {
  char buffer[16384];
  for (bool open = true; open && !stop_;) {
    pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (silent_ || poll(p, 2, 20) <= 0) {
      // Sleeps without reading, so bytes wait in the socket buffers and go on once silence ends.
      if (silent_) poll(nullptr, 0, 20);
      continue;
    }
    for (int i = 0; i < 2 && open; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = recv(p[i].fd, buffer, sizeof buffer, 0);
      open = n > 0 && send(p[1 - i].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) == n;
    }
  }
  // Removal and close share the lock, so SetDown cannot shut down a descriptor number already
  // reused elsewhere.
  std::lock_guard lock(mutex_);
  for (int fd : {client, server}) {
    open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
    close(fd);
  }
}

}  // namespace quellor::server::testing
