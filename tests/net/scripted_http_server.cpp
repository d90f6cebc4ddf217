/*
 * Accepts loopback connections on one thread and gives each its own thread, which reads a single
 * request, records it, asks the script for a reply and sends it as directed before closing.
 * Recorded requests are shared under a mutex, while the script runs outside it and may be called
 * from several threads at once. Waits for input and reply delays run in short slices that check
 * the stop flag, which lets the destructor join the threads. Parse_Multipart stands apart and
 * works on a request already recorded.
 */
#include "scripted_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "common/ascii_text.h"

namespace {

std::string Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

// Waits until fd is readable or the server stops; false when stopping or on error.
bool Wait_Readable(int fd, const std::atomic<bool>& stopping) {
  while (!stopping) {
    pollfd p{fd, POLLIN, 0};
    // The 50 ms limit bounds how long a raised stop flag goes unnoticed; a timeout returns 0 and
    // loops. A closed peer also counts as ready, and the recv that follows reports it.
    const int ready = ::poll(&p, 1, 50);
    if (ready > 0) return true;
    if (ready < 0) return false;
  }
  return false;
}

bool Send_All(int fd, std::string_view data) {
  while (!data.empty()) {
    // send may take only part of the data, so the loop drops what went out and continues.
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a signal that would end the
    // test process.
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The value of a parameter such as boundary=... or name="..." in a header value.
std::optional<std::string> Header_Param(std::string_view value, std::string_view param) {
  std::size_t at = 0;
  while ((at = value.find(param, at)) != std::string_view::npos) {
    // The name must open the value or follow a space or semicolon, and be followed by an equals
    // sign. Looking for name in form-data; filename="a"; name="b" thus skips the match inside
    // filename and returns b.
    const bool starts = at == 0 || value[at - 1] == ' ' || value[at - 1] == ';';
    const std::size_t eq = at + param.size();
    if (starts && eq < value.size() && value[eq] == '=') {
      std::string_view rest = value.substr(eq + 1);
      if (!rest.empty() && rest.front() == '"') {
        const auto close = rest.find('"', 1);
        if (close == std::string_view::npos) return std::nullopt;
        return std::string(rest.substr(1, close - 1));
      }
      return Trim(rest.substr(0, rest.find(';')));
    }
    at = eq;
  }
  return std::nullopt;
}

}  // namespace

TScripted_Http_Server::TScripted_Http_Server(TScript script) : script_(std::move(script)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname reads back below, so servers
  // running side by side do not collide.
  address.sin_port = 0;
  ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listen_fd_, 16);
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, because the thread uses the listening socket at once.
  acceptor_ = std::thread([this] { Accept_Loop(); });
}

TScripted_Http_Server::~TScripted_Http_Server() {
  // The order matters: the flag ends the loops, and the acceptor is joined before connections_ is
  // walked because it appends to that vector without a lock. The socket is closed once no thread
  // polls it.
  stopping_ = true;
  acceptor_.join();
  for (auto& connection : connections_) connection.join();
  ::close(listen_fd_);
}

std::vector<TRecorded_Request> TScripted_Http_Server::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TScripted_Http_Server::Accept_Loop() {
  while (Wait_Readable(listen_fd_, stopping_)) {
    const int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    // The descriptor is captured by value and closed here, so Serve can return from any point
    // without leaking it.
    connections_.emplace_back([this, fd] {
      Serve(fd);
      ::close(fd);
    });
  }
}

void TScripted_Http_Server::Serve(int fd) {
  std::string data;
  char buffer[8192];
  std::size_t header_end = std::string::npos;
  // The blank line may be split across two reads, so the whole text is searched again after each
  // one.
  while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
    if (!Wait_Readable(fd, stopping_)) return;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  TRecorded_Request request;
  const std::string head = data.substr(0, header_end);
  std::size_t line_end = head.find("\r\n");
  const std::string request_line = head.substr(0, line_end);
  request.Method = request_line.substr(0, request_line.find(' '));
  // For "POST /x HTTP/1.1" the target starts at 5 and is 2 characters long.
  const auto target_start = request_line.find(' ') + 1;
  request.Target = request_line.substr(target_start, request_line.find(' ', target_start) - target_start);
  while (line_end != std::string::npos && line_end < head.size()) {
    const std::size_t next = head.find("\r\n", line_end + 2);
    // line_end marks the break before the header, hence the 2 added to it. The last header has no
    // break after it, because head was cut at the blank line.
    const std::string line = head.substr(line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
      // Lower-case names make the lookups below independent of how the client writes them; a
      // repeated header keeps its last value.
      request.Headers[quellor::AsciiLower(line.substr(0, colon))] = Trim(line.substr(colon + 1));
    }
    line_end = next;
  }
  std::size_t length = 0;
  if (const auto it = request.Headers.find("content-length"); it != request.Headers.end()) {
    length = std::stoul(it->second);
  }
  // A client that sends Expect may hold its body back until this interim reply arrives.
  if (request.Headers.count("expect")) Send_All(fd, "HTTP/1.1 100 Continue\r\n\r\n");
  // Part or all of the body may have arrived together with the headers.
  request.Body = data.substr(header_end + 4);
  while (request.Body.size() < length) {
    if (!Wait_Readable(fd, stopping_)) return;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    request.Body.append(buffer, static_cast<std::size_t>(got));
  }
  {
    // Recorded before the script runs, so a request shows up in Requests() even if its reply is
    // delayed or dropped. The lock ends here so that a slow script does not hold up other
    // connections.
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }

  const TScripted_Reply reply = script_(request);
  const auto until = std::chrono::steady_clock::now() + reply.Delay;
  while (!stopping_ && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (reply.Drop || stopping_) return;
  std::string header = "HTTP/1.1 " + std::to_string(reply.Status) + " Scripted\r\nContent-Type: " +
                       "application/octet-stream\r\nContent-Length: " +
                       std::to_string(reply.Body.size()) + "\r\nConnection: close\r\n";
  for (const auto& [name, value] : reply.Headers) header += name + ": " + value + "\r\n";
  header += "\r\n";
  if (reply.Stall_After) {
    // The headers already announce the full length, so the client keeps waiting: with a body of 10
    // bytes and Stall_After 4, it gets 4 and misses 6.
    Send_All(fd, header + reply.Body.substr(0, *reply.Stall_After));
    // Silent until the client gives up (it closes) or the server stops.
    while (Wait_Readable(fd, stopping_)) {
      if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
    }
    return;
  }
  Send_All(fd, header + reply.Body);
}

std::optional<std::vector<TForm_Part>> TScripted_Http_Server::Parse_Multipart(
    const TRecorded_Request& request) {
  const auto type = request.Headers.find("content-type");
  if (type == request.Headers.end()) return std::nullopt;
  const auto boundary = Header_Param(type->second, "boundary");
  if (!boundary) return std::nullopt;
  const std::string delimiter = "--" + *boundary;
  const std::string& body = request.Body;
  std::vector<TForm_Part> parts;
  std::size_t at = body.find(delimiter);
  // Text before the first delimiter is not accepted.
  if (at != 0) return std::nullopt;
  while (true) {
    // At the top of each pass, at points to the start of a delimiter. Two dashes after it close
    // the body, a line break opens another part, and anything else, including a body that ends
    // there, gives nothing.
    at += delimiter.size();
    if (body.compare(at, 2, "--") == 0) return parts;
    if (body.compare(at, 2, "\r\n") != 0) return std::nullopt;
    at += 2;
    const auto head_end = body.find("\r\n\r\n", at);
    if (head_end == std::string::npos) return std::nullopt;
    TForm_Part part;
    std::size_t line = at;
    while (line < head_end) {
      auto next = body.find("\r\n", line);
      if (next == std::string::npos || next > head_end) next = head_end;
      const std::string header = body.substr(line, next - line);
      const auto colon = header.find(':');
      if (colon != std::string::npos) {
        const std::string name = quellor::AsciiLower(header.substr(0, colon));
        const std::string value = Trim(header.substr(colon + 1));
        if (name == "content-disposition") {
          part.Name = Header_Param(value, "name").value_or("");
          // Stays unset for a plain field, which is how a test tells it from a file.
          part.File_Name = Header_Param(value, "filename");
        } else if (name == "content-type") {
          part.Content_Type = value;
        }
      }
      line = next + 2;
    }
    const auto data_start = head_end + 4;
    // The line break before a delimiter belongs to the delimiter and not to the data, so binary
    // content comes back byte for byte. Adding 2 to its position puts at on the dashes again.
    const auto next = body.find("\r\n" + delimiter, data_start);
    if (next == std::string::npos) return std::nullopt;
    part.Data = body.substr(data_start, next - data_start);
    parts.push_back(std::move(part));
    at = next + 2;
  }
}
