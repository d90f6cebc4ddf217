/*
 * Stands between the game and a server on the same machine and spoils chosen exchanges. One thread
 * accepts connections and gives each a worker, which reads a single request, forwards it, reads
 * the reply and then passes, replaces or withholds it. Fault() sets a mode, a marker text and a
 * count under mutex_, and workers consult them under the same lock. Except in Mode::Down, the
 * fault strikes after the upstream exchange, so the server may already have acted on a request
 * whose reply the game never gets.
 */
#include "tests/app/fault_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

namespace quellor::test {
namespace {

// Reads until the headers end and the body announced by Content-Length has come (or
// the peer closes); at most 30 s.
std::string Read_Message(int fd, bool is_request, bool* expects_continue = nullptr) {
  std::string data;
  size_t header_end = std::string::npos;
  // npos means the length is unknown, in which case reading goes on until the peer closes or time
  // runs out.
  size_t need = std::string::npos;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool continued = false;
  char buf[16384];
  while (std::chrono::steady_clock::now() < until) {
    if (header_end == std::string::npos) {
      header_end = data.find("\r\n\r\n");
      if (header_end != std::string::npos) {
        std::string lower = data.substr(0, header_end);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A reply may be preceded by "100 Continue": skip it.
        if (!is_request && lower.rfind("http/1.1 100", 0) == 0) {
          // The final reply may have arrived in the same read, so the remaining bytes are searched
          // again before more are awaited.
          data.erase(0, header_end + 4);
          header_end = std::string::npos;
          continue;
        }
        const size_t at = lower.find("\r\ncontent-length:");
        // 17 is the length of "\r\ncontent-length:", so "\r\ncontent-length: 11" leaves " 11",
        // which reads as 11. When it is the last header no line end is found, and substr simply
        // stops at the end. Without the header a request counts as having no body.
        need = at == std::string::npos ? (is_request ? 0 : std::string::npos)
                                       : std::stoul(lower.substr(at + 17, lower.find("\r\n", at + 2) - at - 17));
        // A client that sends this header holds its body back until it hears "100 Continue", so
        // the answer is given here and Serve drops the header before forwarding.
        if (is_request && !continued && lower.find("\r\nexpect: 100-continue") != std::string::npos) {
          continued = true;
          if (expects_continue) *expects_continue = true;
          static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
          (void)!::send(fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
        }
      }
    }
    if (header_end != std::string::npos && need != std::string::npos && data.size() >= header_end + 4 + need)
      return data.substr(0, header_end + 4 + need);
    pollfd p{fd, POLLIN, 0};
    // Short waits let the loop check its deadline about ten times a second.
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

void Send_All(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a signal that would end the test process.
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// The headers without the line of that (lower-case) name.
std::string Without_Header(const std::string& message, const std::string& name) {
  const size_t end = message.find("\r\n\r\n");
  std::string out;
  size_t pos = 0;
  while (pos < end) {
    const size_t eol = message.find("\r\n", pos);
    std::string line = message.substr(pos, eol - pos);
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The colon is part of the match, so a longer header name with the same beginning is kept.
    if (lower.rfind(name + ":", 0) != 0) out += line + "\r\n";
    pos = eol + 2;
  }
  // Each kept line brought its own line end, so only the second half of the blank line and the
  // body are added.
  return out + message.substr(end + 2);
}

// The proxy serves one request per connection, so a keep-alive from the server must not reach the
// game. The new header goes right behind the status line, which has to stay first. An empty reply
// is returned as it is.
std::string With_Close(const std::string& reply) {
  const size_t eol = reply.find("\r\n");
  if (eol == std::string::npos) return reply;
  const std::string stripped = Without_Header(reply, "connection");
  const size_t first = stripped.find("\r\n");
  return stripped.substr(0, first + 2) + "Connection: close\r\n" + stripped.substr(first + 2);
}

}  // namespace

TFault_Proxy::TFault_Proxy(uint16_t upstream_port) : upstream_(upstream_port) {
  // Done before the thread starts, so the port is settled when the constructor returns.
  Listen();
  acceptor_ = std::thread([this] { Accept_Loop(); });
}

TFault_Proxy::~TFault_Proxy() {
  stop_ = true;
  wake_.notify_all();
  // The acceptor is what adds to workers_, so it must have ended before the list is walked. The
  // listener is closed last because the acceptor polls it.
  acceptor_.join();
  for (auto& w : workers_) w.join();
  if (listener_ >= 0) ::close(listener_);
}

void TFault_Proxy::Listen() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port_);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    return;
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // Remembered so that a later Up() binds the same port again and the game finds the server at its
  // old address.
  port_ = ntohs(addr.sin_port);
  // Set only once the socket is listening. After a failure it keeps its former value.
  listener_ = fd;
}

void TFault_Proxy::Down() {
  std::lock_guard lock(mutex_);
  // The exchange hands the descriptor to one caller only, so a second Down() finds -1 and closes
  // nothing.
  const int fd = listener_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

void TFault_Proxy::Up() {
  std::lock_guard lock(mutex_);
  if (listener_ < 0) Listen();
}

// With count 2 and three matching requests, the first two get the fault and the third passes,
// leaving marked_ at 3. An empty marker matches nothing. applied_ is not reset here and keeps
// adding up.
void TFault_Proxy::Fault(Mode mode, std::string marker, int count) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
  marker_ = std::move(marker);
  left_ = count;
  marked_ = 0;
}

void TFault_Proxy::Accept_Loop() {
  while (!stop_) {
    const int fd = listener_;
    // While the proxy is down the thread idles instead of ending, so that Up() can resume service.
    if (fd < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // A thread per connection keeps a stalled exchange from holding up the others.
    workers_.emplace_back([this, client] {
      Serve(client);
      ::close(client);
    });
  }
}

void TFault_Proxy::Serve(int client) {
  const std::string request = Read_Message(client, true);
  if (request.find("\r\n\r\n") == std::string::npos) return;
  Mode mode = Mode::Pass;
  {
    // The lock covers only the decision and is released before any network work. Down() below
    // takes it again itself.
    std::lock_guard lock(mutex_);
    if (!marker_.empty() && request.find(marker_) != std::string::npos) {
      ++marked_;
      if (left_ > 0) {
        --left_;
        mode = mode_;
        ++applied_;
      }
    }
  }
  if (mode == Mode::Down) {
    // Returns before connecting upstream, so the server never sees this request.
    Down();
    return;
  }
  const int up = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(upstream_);
  if (::connect(up, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(up);
    return;  // the server is away: the game sees a connection closed with nothing
  }
  Send_All(up, Without_Header(request, "expect"));
  const std::string reply = Read_Message(up, false);
  ::close(up);
  switch (mode) {
    case Mode::Pass:
      Send_All(client, With_Close(reply));
      break;
    case Mode::Close:
      break;
    case Mode::Error500:
      Send_All(client, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      break;
    case Mode::Garbage:
      // The body really is 11 bytes long, so the game receives a complete, successful HTTP reply
      // whose content makes no sense.
      Send_All(client, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 11\r\n"
                       "Connection: close\r\n\r\n\x01garbage\xff\xfe\x7f");
      break;
    case Mode::Stall: {
      std::unique_lock lock(mutex_);
      // Waiting releases mutex_, so other workers carry on meanwhile. The destructor's stop_ ends
      // the wait early.
      wake_.wait_for(lock, std::chrono::milliseconds(stall_ms_.load()), [this] { return stop_.load(); });
      break;
    }
    case Mode::Kill:
      // Runs on the worker's thread, after the upstream exchange and with nothing sent to the
      // game.
      if (On_Kill) On_Kill();
      break;
    case Mode::Down:
      break;
  }
}

}  // namespace quellor::test
