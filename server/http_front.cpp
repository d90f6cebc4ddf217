/*
 * Answers HTTP/1.x over plain TCP or TLS: Bind opens the listener, Run starts one thread per
 * io_context, and Accept deals new sockets out to those contexts in turn. On its own thread a
 * Session cycles through WaitForRequest, ReadHeader, OnHeader, ReadBody, OnRead, the handler and
 * Send, then waits again or closes; the pending operation or the handler's responder keeps it
 * alive. Impl holds what sessions share, the settings, the registry and the per-address counts,
 * the last two under their own mutexes. Bind has to succeed before Run, and Stop ends everything,
 * also from the destructor.
 */
#include "server/http_front.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/version.hpp>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/ascii_text.h"
#include "common/debug_log.h"

namespace quellor::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// Gives one spelling per address so that addresses can be compared as strings: an IPv4 address
// mapped into IPv6, as a dual-stack socket reports it, becomes plain IPv4. Text that is no IP
// address gives an empty string.
std::string NormalAddress(std::string_view text) {
  boost::system::error_code ec;
  const asio::ip::address address = asio::ip::make_address(std::string(text), ec);
  if (ec) return {};
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}

// Walks the forwarded addresses from the last field and its last entry backwards, since each proxy
// appends the peer it saw. With P and Q trusted, peer P and the field "A, B, Q", Q is skipped and
// B is returned; A is only what B claimed. When the peer is not trusted the fields are ignored,
// and when every entry is trusted the peer itself is the answer.
std::string ClientAddress(const std::string& peer, const std::vector<std::string_view>& forwarded_for,
                          const std::vector<std::string>& trusted_proxies) {
  const auto trusted = [&](const std::string& a) {
    return std::find(trusted_proxies.begin(), trusted_proxies.end(), a) != trusted_proxies.end();
  };
  if (trusted_proxies.empty() || !trusted(NormalAddress(peer))) return peer;
  for (auto field = forwarded_for.rbegin(); field != forwarded_for.rend(); ++field) {
    std::string_view rest = *field;
    // Cuts one entry off the right end per round. An empty entry, as after a trailing comma, does
    // not parse and so ends the search with the peer.
    while (!rest.empty()) {
      const size_t comma = rest.rfind(',');
      const std::string_view entry = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
      const std::string address = NormalAddress(quellor::TrimBlanks(entry));
      if (address.empty()) return peer;  // not what a proxy of ours wrote: nothing further left is sure
      if (!trusted(address)) return address;
    }
  }
  return peer;
}

namespace {

// What a client is told when the server cannot take its connection.
constexpr std::string_view kBusy =
    "HTTP/1.1 503 Service Unavailable\r\nServer: quellor-server\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 17\r\nRetry-After: 1\r\nConnection: close\r\n\r\nbusy, try again\n\n";

// An interim reply only: the real status line follows on the same connection once the body is
// read.
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

bool IsMultipart(std::string_view content_type) { return quellor::StartsWithNoCase(content_type, "multipart/"); }

}  // namespace

// What the front keeps of every connection: a way to close it at stop.
class SessionBase {
 public:
  // Lets one registry hold plain and TLS sessions, which are different instantiations of the
  // Session template.
  virtual ~SessionBase() = default;
  virtual void Shutdown() = 0;
};

struct HttpFront::Impl {
  Impl(HttpSettings s, HttpHandler h) : settings(std::move(s)), handler(std::move(h)) {
    // ClientAddress compares normalised text, so the configured proxies are brought to the same
    // spelling once, here.
    for (auto& proxy : settings.trusted_proxies) proxy = NormalAddress(proxy);
  }

  HttpSettings settings;
  HttpHandler handler;
  // Atomic because Stop sets it on its caller's thread while every worker reads it; stopped below
  // is touched only under stop_mutex.
  std::atomic<bool> stopping{false};
  std::mutex sessions_mutex;
  // Weak pointers, so that being registered keeps no connection alive; a session erases its own
  // entry when it is destroyed.
  std::unordered_map<SessionBase*, std::weak_ptr<SessionBase>> sessions;
  // One context per worker thread, each run by its thread alone: a connection lives
  // on one of them, so its handlers never run at once and share no scheduler lock.
  // Declared after the registry: pending handlers own sessions, which leave the
  // registry when the contexts drop them.
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  // After Run's first call to Accept, this, backoff and reserve_fd are used on the first context's
  // thread alone until Stop has joined the workers, so they need no lock.
  size_t next_context = 0;
  // Bound to the first context, like accept_timer; both are declared after the contexts so that
  // they are destroyed before them.
  std::optional<tcp::acceptor> acceptor;
  std::optional<ssl::context> tls;  // set for HTTPS
  std::vector<std::thread> threads;
  uint16_t port = 0;
  bool stopped = false;
  std::mutex stop_mutex;
  // Held open so that, out of descriptors, one can be freed to refuse a client.
  int reserve_fd = -1;
  std::optional<asio::steady_timer> accept_timer;
  std::chrono::milliseconds backoff{0};
  std::mutex address_mutex;
  // An address has an entry only while it holds at least one connection, so the map does not grow
  // with every client ever seen.
  std::unordered_map<std::string, int> per_address;  // open connections

  void Accept();
  void OnAcceptError(const beast::error_code& ec);
  // Counts a connection of the address; false when it holds its share already.
  bool Admit(const std::string& address);
  void Release(const std::string& address);
};

// One connection, over plain TCP (beast::tcp_stream) or TLS over it.
template <class TStream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<TStream>> {
  using std::enable_shared_from_this<Session<TStream>>::shared_from_this;
  using std::enable_shared_from_this<Session<TStream>>::weak_from_this;
  static constexpr bool kTls = !std::is_same_v<TStream, beast::tcp_stream>;

 public:
  // The address has been admitted; the session releases it.
  template <class... TArgs>
  Session(HttpFront::Impl& front, tcp::socket&& socket, std::string peer, TArgs&... args)
      : stream_(std::move(socket), args...), front_(front), peer_(std::move(peer)) {
    beast::error_code ec;
    // Small replies go out without waiting for earlier data to be acknowledged. A failure is
    // ignored: the connection works without the option.
    Socket().set_option(tcp::no_delay(true), ec);
  }

  // Runs when the last handler or responder lets go of the session. The address's share is
  // returned before the registry entry goes, so a registry seen empty by Stop means that the
  // registered sessions have returned theirs.
  ~Session() override {
    front_.Release(peer_);
    std::lock_guard lock(front_.sessions_mutex);
    front_.sessions.erase(this);
  }

  // Separate from the constructor because weak_from_this and shared_from_this work only once a
  // shared_ptr owns the session. It is called on the accepting thread, so the first step is
  // dispatched to the connection's own context.
  void Run() {
    {
      std::lock_guard lock(front_.sessions_mutex);
      front_.sessions.emplace(this, weak_from_this());
    }
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Start(); });
  }

  // Called at stop: a connection that is not answering a request is closed now.
  void Shutdown() override {
    // Posted rather than done at once, because busy_ and the socket belong to the connection's
    // thread. A busy session is left alone: the end of its write sees stopping and closes it.
    asio::post(stream_.get_executor(), [self = shared_from_this()] {
      if (!self->busy_) self->Close();
    });
  }

 private:
  tcp::socket& Socket() { return beast::get_lowest_layer(stream_).socket(); }
  beast::tcp_stream& Tcp() { return beast::get_lowest_layer(stream_); }

  void Start() {
    if constexpr (kTls) {
      // The handshake has its own deadline, so a client that connects and sends nothing cannot
      // hold the session open.
      Tcp().expires_after(front_.settings.read_timeout);
      stream_.async_handshake(ssl::stream_base::server, [self = shared_from_this()](beast::error_code ec) {
        if (ec) return self->Close();
        self->WaitForRequest();
      });
    } else {
      WaitForRequest();
    }
  }

  // Idle between requests: wait for the first byte under the idle time-out.
  void WaitForRequest() {
    // Also catches a session that registered after Stop had taken its list of live ones: stopping
    // was set before that list was made.
    if (front_.stopping) return Close();
    // Bytes of a pipelined next request may have arrived with the previous one. Waiting for the
    // socket then could time out although the request is already here.
    if (buffer_.size() > 0) return ReadHeader();
    Tcp().expires_after(front_.settings.idle_timeout);
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this()](beast::error_code ec, size_t n) {
                              if (ec) return self->Close();
                              self->buffer_.commit(n);
                              self->ReadHeader();
                            });
  }

  void ReadHeader() {
    request_start_ = std::chrono::steady_clock::now();
    // A Beast parser handles a single message, so each request gets a new one.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(front_.settings.header_limit));
    // The content type is still unknown here, so the file limit is set first; OnHeader sets the
    // limit that fits the type.
    parser_->body_limit(front_.settings.file_body_limit);
    // One deadline for the header, a 100 Continue and the body together: it is not renewed as
    // bytes arrive, so a slow trickle cannot prolong a request.
    Tcp().expires_after(front_.settings.read_timeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) {
                              self->OnHeader(ec);
                            });
  }

  void OnHeader(beast::error_code ec) {
    if (ec == http::error::header_limit) return Refuse(431, "header fields too large");
    if (ec == http::error::body_limit) return Refuse(413, "body too large");
    // The client has gone, the deadline has passed or Stop has closed the socket: nobody is left
    // to read a reply, so none is tried.
    if (ec == beast::error::timeout || ec == http::error::end_of_stream ||
        ec == asio::error::operation_aborted || ec == asio::error::eof ||
        ec == asio::error::connection_reset)
      return Close();
    if (ec) return Refuse(400, "malformed request");
    const auto& req = parser_->get();
    const auto type = req[http::field::content_type];
    const size_t limit = IsMultipart(std::string_view(type.data(), type.size()))
                             ? front_.settings.file_body_limit
                             : front_.settings.form_body_limit;
    // Empty for a chunked body. Its size is then checked only while it is read, and exceeding the
    // limit surfaces in OnRead.
    const auto length = parser_->content_length();
    if (length && *length > limit) return Refuse(413, "body too large");
    parser_->body_limit(limit);
    // A client that waits to be told to send its body (libcurl does above 1 MiB) is
    // told at once; one whose body is too large has had its 413 above.
    if (req.version() >= 11 && beast::iequals(req[http::field::expect], "100-continue") && !parser_->is_done()) {
      // The body is read only after this write has finished, so the write and a later refusal
      // never overlap on the stream. A request without a body is already done after its header and
      // skips this.
      asio::async_write(stream_, asio::buffer(kContinue), [self = shared_from_this()](beast::error_code ec2, size_t) {
        if (ec2) return self->Close();
        self->ReadBody();
      });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec2, size_t) {
                       self->OnRead(ec2);
                     });
  }

  void OnRead(beast::error_code ec) {
    if (ec == http::error::body_limit) return Refuse(413, "body too large");
    if (ec == beast::error::timeout || ec == asio::error::operation_aborted ||
        ec == asio::error::eof || ec == asio::error::connection_reset ||
        ec == http::error::partial_message)
      return Close();
    if (ec) return Refuse(400, "malformed request");

    auto req = parser_->release();
    // The fields are copied into strings of their own because req ends with this function, while
    // the handler may keep the request for another thread.
    HttpRequest request;
    request.method = std::string(req.method_string());
    request.target = std::string(req.target());
    request.content_type = std::string(req[http::field::content_type]);
    request.if_none_match = std::string(req[http::field::if_none_match]);
    request.accept_encoding = std::string(req[http::field::accept_encoding]);
    request.body = std::move(req.body());
    if (front_.settings.trusted_proxies.empty()) {
      request.peer_address = peer_;
    } else {
      // Views into req's fields, which stay valid for the call below. A header sent several times
      // gives one view for each, in the order received.
      std::vector<std::string_view> forwarded;
      for (auto [at, end] = req.equal_range("X-Forwarded-For"); at != end; ++at)
        forwarded.emplace_back(at->value().data(), at->value().size());
      request.peer_address = ClientAddress(peer_, forwarded, front_.settings.trusted_proxies);
    }

    // Busy from here until the answer is written: a stop waits for it.
    busy_ = true;
    // Decided here because req is gone when the answer comes; the responder asks for stopping
    // again, since a stop may begin in between.
    const bool keep_alive = req.keep_alive() && !front_.stopping;
    const unsigned version = req.version();
    const bool head = req.method() == http::verb::head;
    // The first answer takes the connection out; a responder kept after it holds none.
    struct Pending {
      std::mutex mutex;
      std::shared_ptr<Session> connection;
    };
    auto pending = std::make_shared<Pending>();
    pending->connection = shared_from_this();
    // Taking the pointer out under the lock makes exactly one call win; a later one finds null and
    // does nothing.
    auto respond = [pending, keep_alive, version, head](HttpResponse response) {
      std::shared_ptr<Session> self;
      {
        std::lock_guard lock(pending->mutex);
        self = std::move(pending->connection);
      }
      if (!self) return;
      // Inline when already on the connection's thread, else queued to it.
      asio::dispatch(self->stream_.get_executor(), [self, keep_alive, version, head, r = std::move(response)]() mutable {
        // Runs on the connection's thread, so Send needs no lock even when a handler answers from
        // a thread of its own.
        self->Send(std::move(r), keep_alive && !self->front_.stopping, version, head);
      });
    };
    try {
      front_.handler(std::move(request), respond);
    } catch (const std::exception& e) {
      quellor::DebugLog(std::string("http: handler failed: ") + e.what());
      // Harmless when the handler had already answered before it threw: the connection has then
      // been taken out and this call finds none.
      respond({500, "text/plain; charset=utf-8", "internal error\n", {}, {}});
    }
  }

  // Answers a request that never reaches the handler. The rest of its input is unread, so the
  // connection cannot be reused: keep-alive is off and Send's completion goes on to Linger.
  void Refuse(unsigned status, const char* reason) {
    quellor::DebugLog(std::string("http: ") + std::to_string(status) + " " + reason + " from " + peer_);
    // Sessions on different contexts may call this at the same time, so the callback has to allow
    // for several threads.
    if (front_.settings.on_refused) front_.settings.on_refused(status, std::chrono::steady_clock::now() - request_start_);
    lingering_ = true;
    Send({status, "text/plain; charset=utf-8", std::string(reason) + "\n", {}, {}}, false, 11);
  }

  // After a refusal the client may still be sending its body; reading it away for a
  // moment lets the client read the refusal instead of a reset connection.
  void Linger() {
    beast::error_code ec;
    // Ends the sending side only, so the client sees the reply is complete while its own data can
    // still be read.
    Socket().shutdown(tcp::socket::shutdown_send, ec);
    // One deadline for all of the draining, not one for each read.
    Tcp().expires_after(std::chrono::seconds(2));
    Drain();
  }

  void Drain() {
    // Throws away the last read, so draining reuses the same space instead of collecting the
    // client's body in memory.
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(64 * 1024), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->drained_ += n;
      // At 64 KiB a read, 256 full reads make exactly 16 MiB, which still passes; the next one
      // that brings data closes the connection.
      if (ec || self->drained_ > kMax_Drain) return self->Close();
      self->Drain();
    });
  }

  static constexpr size_t kMax_Drain = 16 * 1024 * 1024;

  // The head is written by hand into a buffer the connection keeps: Beast's serializer
  // costs more per reply than the rest of the write. The values are the server's own.
  void Send(HttpResponse response, bool keep_alive, unsigned version, bool head = false) {
    const unsigned status = response.status;
    head_.clear();
    head_ += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    head_ += std::to_string(status);
    head_ += ' ';
    const auto reason = http::obsolete_reason(static_cast<http::status>(status));
    head_.append(reason.data(), reason.size());
    head_ += "\r\nServer: quellor-server\r\n";
    AddHeader("Content-Type", response.content_type);
    AddHeader("ETag", response.etag);
    AddHeader("Cache-Control", response.cache_control);
    AddHeader("Content-Security-Policy", response.content_security_policy);
    AddHeader("X-Frame-Options", response.frame_options);
    // A line break in a name or value would end the header line early and change the reply's
    // structure, so such a pair is left out whole.
    for (const auto& [name, value] : response.headers)
      if (name.find_first_of("\r\n:") == std::string::npos && value.find_first_of("\r\n") == std::string::npos)
        AddHeader(name, value);
    // These statuses carry no body by the protocol, so they get no Content-Length either. A HEAD
    // reply does keep the length of the body it leaves out.
    const bool bodiless = status < 200 || status == 204 || status == 304;
    shared_body_ = std::move(response.shared_body);
    // Refers to whichever body is in use and serves only for the length; it must not be read after
    // the reset and the move below.
    const std::string& body = shared_body_ ? *shared_body_ : response.body;
    if (!bodiless) AddHeader("Content-Length", std::to_string(body.size()));
    // HTTP/1.0 closes by default and 1.1 stays open, so the header is written only when the
    // connection departs from its version's default.
    if (version == 10 && keep_alive) head_ += "Connection: keep-alive\r\n";
    if (version != 10 && !keep_alive) head_ += "Connection: close\r\n";
    head_ += "\r\n";
    if (bodiless || head) shared_body_.reset();
    body_ = bodiless || head || shared_body_ ? std::string() : std::move(response.body);
    keep_alive_ = keep_alive;
    // Already set for a handler's answer, but not for a refusal, which comes here straight from
    // reading; a stop has to let that write finish too.
    busy_ = true;
    Tcp().expires_after(front_.settings.write_timeout);
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(head_),
                                                    asio::buffer(shared_body_ ? *shared_body_ : body_)};
    asio::async_write(stream_, buffers, [self = shared_from_this()](beast::error_code ec, size_t) {
      self->busy_ = false;
      // Lets go of a shared body at once, so an idle connection does not keep it in memory.
      self->shared_body_.reset();
      if (!ec && self->lingering_) return self->Linger();
      if (ec || !self->keep_alive_ || self->front_.stopping) return self->Close();
      self->WaitForRequest();
    });
  }

  // An empty value means no such header, which is how the optional fields of a response stay out.
  // Nothing is filtered here; Send checks the handler's own pairs beforehand.
  void AddHeader(std::string_view name, std::string_view value) {
    if (value.empty()) return;
    head_.append(name);
    head_ += ": ";
    head_.append(value);
    head_ += "\r\n";
  }

  // May run twice, as when Stop closes the socket and the aborted read then comes here; the errors
  // of the second time are ignored. The object itself lives until its last pending handler is
  // gone.
  void Close() {
    beast::error_code ec;
    Socket().shutdown(tcp::socket::shutdown_send, ec);
    Socket().close(ec);
  }

  TStream stream_;
  HttpFront::Impl& front_;
  // Kept across requests: what was read beyond the end of one message is the start of the next.
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  // The socket's own address exactly as it was admitted, never a forwarded one, so that Release
  // finds the same entry.
  std::string peer_;
  std::string head_;  // the reply being written
  std::string body_;
  std::shared_ptr<const std::string> shared_body_;  // sent instead of body_ when set
  bool keep_alive_ = false;
  // True while a request is handled or a reply is written; read and set on the connection's thread
  // only.
  bool busy_ = false;
  bool lingering_ = false;
  size_t drained_ = 0;
  std::chrono::steady_clock::time_point request_start_ = std::chrono::steady_clock::now();
};

// Runs on the accepting thread while Release runs wherever a session ends, hence the mutex. With a
// limit of 2, the third connection finds a count of 2 and is refused. Clients behind one proxy
// share its count, since this is the socket's address.
bool HttpFront::Impl::Admit(const std::string& address) {
  std::lock_guard lock(address_mutex);
  int& count = per_address[address];
  if (count >= settings.max_connections_per_address) {
    // The lookup above has just created this entry when the limit is zero or less; a refused
    // address must not leave it behind.
    if (count == 0) per_address.erase(address);
    return false;
  }
  ++count;
  return true;
}

void HttpFront::Impl::Release(const std::string& address) {
  std::lock_guard lock(address_mutex);
  auto it = per_address.find(address);
  if (it != per_address.end() && --it->second <= 0) per_address.erase(it);
}

// Keeps one accept pending, and its completion starts the next. With three contexts, sockets go to
// 0, 1, 2, 0 and so on. The completion runs on the acceptor's context, while the socket already
// belongs to the target.
void HttpFront::Impl::Accept() {
  asio::io_context& target = *contexts[next_context++ % contexts.size()];
  acceptor->async_accept(target, [this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
    // No new accept is started here: the timer in OnAcceptError does that after a pause.
    if (ec) return OnAcceptError(ec);
    backoff = std::chrono::milliseconds(0);
    if (!stopping) {
      beast::error_code peer_ec;
      // Fails when the client has already gone; such connections are counted together under the
      // empty address.
      const auto endpoint = socket.remote_endpoint(peer_ec);
      std::string peer = peer_ec ? std::string() : endpoint.address().to_string();
      if (!Admit(peer)) {
        quellor::DebugLog("http: too many connections from " + peer + ", 503");
        if (settings.on_refused) settings.on_refused(503, std::chrono::steady_clock::duration::zero());
        beast::error_code write_ec;
        // A TLS client expects a handshake and could not read this text, so its connection is just
        // closed.
        if (!tls) asio::write(socket, asio::buffer(kBusy), write_ec);  // a fresh socket's buffer takes it
        socket.close(write_ec);
      } else if (tls) {
        std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(*this, std::move(socket), std::move(peer), *tls)->Run();
      } else {
        std::make_shared<Session<beast::tcp_stream>>(*this, std::move(socket), std::move(peer))->Run();
      }
    }
    Accept();
  });
}

// Out of descriptors (or memory), accept fails at once for as long as the condition
// lasts: the loop waits instead of spinning, and the reserve descriptor is given up for
// a moment to take the waiting client and tell it the server is busy.
void HttpFront::Impl::OnAcceptError(const beast::error_code& ec) {
  // no_descriptors is the limit of the process, ENFILE that of the whole system; giving up a
  // descriptor may help with both.
  const bool no_descriptors = ec == asio::error::no_descriptors || ec.value() == ENFILE ||
                              ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
  if (no_descriptors && reserve_fd >= 0) {
    ::close(reserve_fd);
    reserve_fd = -1;
    // Non-blocking, so the thread does not hang here if the waiting client has left meanwhile.
    const int fd = ::accept4(acceptor->native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      // Without MSG_NOSIGNAL, a client that has closed already could end the process with SIGPIPE.
      if (!tls) (void)!::send(fd, kBusy.data(), kBusy.size(), MSG_NOSIGNAL);
      ::close(fd);
      if (settings.on_refused) settings.on_refused(503, std::chrono::steady_clock::duration::zero());
    }
    // Taken back only after the client's descriptor is closed, since there may be no other free
    // one.
    reserve_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  // Starts from 0, which the clamp lifts to accept_backoff, then doubles up to the maximum: with
  // settings of 10 and 100 ms the pauses are 10, 20, 40, 80, 100, 100. The first setting must not
  // exceed the second.
  backoff = std::clamp(backoff * 2, settings.accept_backoff, settings.accept_backoff_max);
  quellor::DebugLog("http: accept failed (" + ec.message() + "); again in " + std::to_string(backoff.count()) + " ms");
  accept_timer->expires_after(backoff);
  accept_timer->async_wait([this](beast::error_code timer_ec) {
    // Stop cancels the timer, but a wait that had already expired arrives without an error, so
    // stopping is asked as well.
    if (timer_ec || stopping || !acceptor->is_open()) return;
    Accept();
  });
}

HttpFront::HttpFront(HttpSettings settings, HttpHandler handler)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(handler))) {
  // At least one context is needed: the acceptor lives on the first and Accept divides by their
  // number.
  const int threads = impl_->settings.threads < 1 ? 1 : impl_->settings.threads;
  for (int i = 0; i < threads; ++i) impl_->contexts.push_back(std::make_unique<asio::io_context>(1));
}

HttpFront::~HttpFront() { Stop(); }

// Takes a literal IP address; host names are not looked up. On failure no acceptor is left, so a
// later Run does nothing.
bool HttpFront::Bind(const std::string& host, uint16_t port, std::string* error) {
  beast::error_code ec;
  const auto address = asio::ip::make_address(host, ec);
  if (ec) {
    if (error) *error = "not an IP address: " + host;
    return false;
  }
  // Either file alone asks for TLS. If the other is missing, loading fails and so does Bind,
  // rather than serving plain HTTP unnoticed.
  if (!impl_->settings.tls_cert_file.empty() || !impl_->settings.tls_key_file.empty()) {
    impl_->tls.emplace(ssl::context::tls_server);
    impl_->tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                            ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    impl_->tls->use_certificate_chain_file(impl_->settings.tls_cert_file, ec);
    if (!ec) impl_->tls->use_private_key_file(impl_->settings.tls_key_file, ssl::context::pem, ec);
    if (ec) {
      if (error) *error = "cannot load the TLS certificate or key: " + ec.message();
      impl_->tls.reset();
      return false;
    }
  }
  tcp::endpoint endpoint(address, port);
  impl_->acceptor.emplace(*impl_->contexts[0]);
  auto& acceptor = *impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  // Each step runs only if those before it succeeded, so ec still holds the first failure for the
  // message below.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (error) *error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message();
    impl_->acceptor.reset();
    return false;
  }
  // Read back from the socket, because port 0 lets the system choose.
  impl_->port = acceptor.local_endpoint().port();
  impl_->reserve_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  impl_->accept_timer.emplace(*impl_->contexts[0]);
  return true;
}

void HttpFront::Run() {
  if (!impl_->acceptor || !impl_->threads.empty()) return;
  // The first accept is queued before any thread exists, so it cannot race with the handlers that
  // continue the loop.
  impl_->Accept();
  for (auto& context : impl_->contexts) {
    asio::io_context* c = context.get();
    impl_->threads.emplace_back([c] {
      auto work = asio::make_work_guard(*c);  // a context without connections waits for some
      c->run();
    });
  }
}

uint16_t HttpFront::Port() const { return impl_->port; }

// A second caller waits on the mutex and returns once the first has finished. It must not be
// called from a worker thread, which would have to join itself.
void HttpFront::Stop() {
  std::lock_guard stop_lock(impl_->stop_mutex);
  if (impl_->stopped) return;
  impl_->stopped = true;
  impl_->stopping = true;
  if (impl_->acceptor) {
    // The acceptor and timer are used on their context's thread, so they are closed there.
    asio::post(impl_->acceptor->get_executor(), [this] {
      beast::error_code ec;
      impl_->acceptor->close(ec);
      impl_->accept_timer->cancel();
    });
  }
  // Outlives the lock below on purpose: dropping the last reference to a session runs its
  // destructor, which takes sessions_mutex itself.
  std::vector<std::shared_ptr<SessionBase>> live;
  {
    std::lock_guard lock(impl_->sessions_mutex);
    for (auto& [raw, weak] : impl_->sessions)
      if (auto s = weak.lock()) live.push_back(std::move(s));
  }
  for (auto& s : live) s->Shutdown();
  // These references would otherwise keep the sessions registered and make the wait below last the
  // whole grace period.
  live.clear();
  // Requests being answered finish; the context runs out of work once they have.
  const auto deadline = std::chrono::steady_clock::now() + impl_->settings.stop_grace;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard lock(impl_->sessions_mutex);
      if (impl_->sessions.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Past the deadline, handlers still queued are left unrun; the joins then wait only for those
  // already running.
  for (auto& context : impl_->contexts) context->stop();
  for (auto& t : impl_->threads)
    if (t.joinable()) t.join();
  impl_->threads.clear();
  // Closed after the joins, because OnAcceptError may swap this descriptor until its thread has
  // ended.
  if (impl_->reserve_fd >= 0) ::close(impl_->reserve_fd);
  impl_->reserve_fd = -1;
}

}  // namespace quellor::server
