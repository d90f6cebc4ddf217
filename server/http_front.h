#pragma once
// The server's HTTP/1.1 front: asynchronous (an idle connection holds no thread),
// keep-alive, TCP_NODELAY, bounded headers and bodies, read and idle time-outs per
// connection, graceful stop. Requests are handed whole to one handler, which answers
// at once or later from another thread, so slow work need not hold up the connections
// that share the worker thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellor::server {

struct HttpRequest {
  std::string method;
  std::string target;
  std::string content_type;
  std::string if_none_match;
  std::string accept_encoding;
  std::string body;
  std::string peer_address;
};

struct HttpResponse {
  unsigned status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
  std::string etag;           // sent when not empty
  std::string cache_control;  // sent when not empty
  // Sent when not empty (a page's policy; a frame's ancestors count only when sent
  // as a header, not in the page's own meta element).
  std::string content_security_policy = {};
  std::string frame_options = {};  // X-Frame-Options, for browsers before frame-ancestors
  // Further fields, in order; one whose name or value holds a line break is not sent.
  std::vector<std::pair<std::string, std::string>> headers = {};
  // Sent instead of body when set: bytes a cache keeps, written without a copy.
  std::shared_ptr<const std::string> shared_body = {};
};

// Takes the answer to one request, once, from any thread. The answer to a HEAD request
// is written without its body, its Content-Length that of the body.
using HttpResponder = std::function<void(HttpResponse)>;
using HttpHandler = std::function<void(HttpRequest, HttpResponder)>;

struct HttpSettings {
  size_t header_limit = 8 * 1024;
  size_t form_body_limit = 64 * 1024;               // a form without a file
  size_t file_body_limit = 4 * 1024 * 1024 + 64 * 1024;  // multipart: the picture and its fields
  std::chrono::milliseconds read_timeout{10'000};   // from a request's first byte to its end
  std::chrono::milliseconds idle_timeout{30'000};   // between requests on one connection
  std::chrono::milliseconds write_timeout{10'000};
  std::chrono::milliseconds stop_grace{5'000};      // in-flight requests get this long at stop
  int threads = 1;
  // Connections one address may hold at once; more are answered 503 and closed.
  int max_connections_per_address = 256;
  // Balancers in front (IP addresses): a request one of them passes on is taken as from
  // the player its X-Forwarded-For names (ClientAddress), for the limits a server keeps
  // per address; the connection itself still counts as the balancer's.
  std::vector<std::string> trusted_proxies;
  // After a failed accept (out of descriptors), the loop waits this long, doubling up
  // to accept_backoff_max, instead of failing again at once.
  std::chrono::milliseconds accept_backoff{10};
  std::chrono::milliseconds accept_backoff_max{1'000};
  // HTTPS when both are set: a PEM certificate chain and its private key.
  std::string tls_cert_file;
  std::string tls_key_file;
  // Told of each request the front answers itself, before any handler (a malformed or
  // oversized request, a connection over the address's share), from any worker thread.
  std::function<void(unsigned status, std::chrono::steady_clock::duration took)> on_refused;
};

// The address a request comes from: the connection's peer, unless that is a trusted
// proxy; then the last address of X-Forwarded-For (every such field, in order) that is
// not itself a trusted proxy, as each proxy appends the address it was reached from and
// what a player sent stands before those. The peer when the field is missing, malformed
// or names only trusted proxies. Addresses compare as IP addresses (IPv4 mapped into
// IPv6 as IPv4; trusted_proxies already in the form NormalAddress gives); the answer is
// in that form.
std::string ClientAddress(const std::string& peer, const std::vector<std::string_view>& forwarded_for,
                          const std::vector<std::string>& trusted_proxies);
// An IP address in the form ClientAddress compares; empty when it is none.
std::string NormalAddress(std::string_view address);

class HttpFront {
 public:
  HttpFront(HttpSettings settings, HttpHandler handler);
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Binds host:port (port 0 picks a free one); false with a reason when the address
  // cannot be bound. Connections wait in the backlog until Run.
  bool Bind(const std::string& host, uint16_t port, std::string* error);
  // Starts accepting on the worker threads.
  void Run();
  uint16_t Port() const;
  // Stops accepting, closes idle connections, lets requests being handled finish
  // (up to stop_grace), then ends the worker threads. Safe to call twice.
  void Stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quellor::server
