/*
 * Answers real HTTP requests over loopback sockets so that a client can be tested against slow,
 * held, redirected and failing replies. An acceptor thread hands each connection to its own
 * worker, which reads one request, records it, answers by path, closes the socket and counts it.
 * The mutex guards the request list, the worker list and the counters, and the condition variable
 * wakes those waiting for a release, an answer or the stop. Stopping ends the acceptor before the
 * workers, so that no worker is added while they are joined.
 */
#include "local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/ascii_text.h"

namespace {

// Binding to port 0 lets the system pick a free port, which getsockname then reads back. On
// failure it returns -1 and leaves port as it was; otherwise the caller owns the socket.
int Listen(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return -1;
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// Polls in slices of 50 ms so that a stop is noticed soon even on a silent socket. False means a
// stop or a poll error.
bool WaitReadable(int fd, const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, 50);
    if (r > 0) return true;
    if (r < 0) return false;
  }
  return false;
}

// One send may take only part of the data, hence the loop. MSG_NOSIGNAL keeps a client that has
// hung up from killing the process with SIGPIPE; the rest is then dropped.
void SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

LocalHttpServer::LocalHttpServer() {
  listen_fd_ = Listen(port_);
  acceptor_ = std::thread([this] { Accept(); });
}

int LocalHttpServer::RefusedPort() {
  int port = 0;
  int fd = Listen(port);
  close(fd);  // nothing listens there any more
  return port;
}

LocalHttpServer::FullQueue::FullQueue() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(fd, 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  fds_.push_back(fd);
  std::vector<pollfd> connecting;
  for (int i = 0; i < 3; ++i) {
    int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    // The sockets are non-blocking because a connect to the full queue would otherwise hang here.
    connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fds_.push_back(c);
    connecting.push_back({c, POLLOUT, 0});
  }
  // Until the kernel counts the queue full (for a listener, TCP_INFO gives the queue's
  // length and its limit): from then on a new connection waits in vain.
  for (int i = 0; i < 1000; ++i) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_unacked > info.tcpi_sacked) break;
    poll(connecting.data(), connecting.size(), 10);
  }
}

LocalHttpServer::FullQueue::~FullQueue() {
  for (int fd : fds_) close(fd);
}

void LocalHttpServer::Stop() {
  {
    std::lock_guard lock(mutex_);  // a held request sees the stop before it waits again
    if (stop_.exchange(true)) return;
  }
  changed_.notify_all();
  // Only the acceptor adds workers, so once it is joined the list is final.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  // Joined without the mutex, since a worker still needs it to record its request and count its
  // answer; holding it here would deadlock.
  for (auto& w : workers) w.join();
  if (listen_fd_ >= 0) close(listen_fd_);
}

std::vector<LocalHttpServer::Request> LocalHttpServer::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

int LocalHttpServer::Held() {
  std::lock_guard lock(mutex_);
  return held_;
}

void LocalHttpServer::ReleaseHeld() {
  {
    std::lock_guard lock(mutex_);
    ++releases_;
  }
  changed_.notify_all();
}

bool LocalHttpServer::AwaitAnswered(int count) {
  std::unique_lock lock(mutex_);
  // The count runs from the server's start, not from this call. A connection that ends before its
  // headers are complete is not counted.
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return answered_ >= count; });
}

void LocalHttpServer::Accept() {
  while (WaitReadable(listen_fd_, stop_)) {
    int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

void LocalHttpServer::Serve(int fd) {
  std::string data;
  char buffer[4096];
  size_t header_end = std::string::npos;
  while (header_end == std::string::npos && WaitReadable(fd, stop_)) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
    // Searches all the data so far, as the blank line may be split between two reads.
    header_end = data.find("\r\n\r\n");
  }
  if (header_end == std::string::npos) { close(fd); return; }
  Request req;
  std::string head = data.substr(0, header_end);
  size_t line_end = head.find("\r\n");
  std::string first = head.substr(0, line_end);
  req.method = first.substr(0, first.find(' '));
  // The path lies between the first and last space: in "GET /echo HTTP/1.1" these are at 3 and 9,
  // so 9 - 3 - 1 = 5 characters from position 4.
  req.path = first.substr(req.method.size() + 1, first.rfind(' ') - req.method.size() - 1);
  size_t content_length = 0;
  for (size_t at = line_end; at != std::string::npos && at < head.size();) {
    size_t next = head.find("\r\n", at + 2);
    std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string key = quellor::AsciiLower(line.substr(0, colon));
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      if (key == "content-length") content_length = std::stoul(value);
      if (key == "content-type") req.content_type = value;
    }
    at = next;
  }
  std::string body = data.substr(header_end + 4);
  while (body.size() < content_length && WaitReadable(fd, stop_)) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    body.append(buffer, static_cast<size_t>(n));
  }
  req.body = body;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the answer is sent, so a client that has its answer can rely on finding the
    // request in the list.
    requests_.push_back(req);
  }
  auto respond = [&](int status, const std::string& payload) {
    SendAll(fd, "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
                    std::to_string(payload.size()) + "\r\nConnection: close\r\n\r\n" + payload);
  };
  if (req.path == "/echo") {
    respond(200, req.method + "\n" + req.content_type + "\n" + req.body);
  } else if (req.path.rfind("/status/", 0) == 0) {
    respond(std::stoi(req.path.substr(8)), "status");
  } else if (req.path.rfind("/redirect?to=", 0) == 0) {
    SendAll(fd, "HTTP/1.1 302 Found\r\nLocation: " + req.path.substr(13) +
                    "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  } else if (req.path == "/big") {
    respond(200, std::string(1 << 20, 'x'));
  } else if (req.path == "/held") {
    std::unique_lock lock(mutex_);
    // Waits for the next release after its arrival: if two have happened, it needs the third, so
    // an earlier release cannot let it through.
    const int release = releases_ + 1;
    ++held_;
    changed_.wait(lock, [&] { return releases_ >= release || stop_; });
    --held_;
    lock.unlock();
    if (!stop_) respond(200, "held");
  } else if (req.path == "/stall") {
    // Promises 1000 bytes but sends 3, so the client keeps waiting for the rest.
    SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nabc");
    while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } else {
    respond(404, "not found");
  }
  close(fd);
  {
    std::lock_guard lock(mutex_);
    ++answered_;
  }
  changed_.notify_all();
}
