/*
 * Runs HTTP requests side by side on one curl multi handle, driven by the caller's thread. Get and
 * the Post methods prepare a Transfer and pass it to Start, which puts it in transfers_ when curl
 * is to carry it, or in local_done_ when its result is already known. Nothing is reported from
 * Start: callbacks run in Poll, by way of Finish, so Poll has to be called regularly. Wait may be
 * called before it to sleep until there is network activity.
 */
#include "engine/web_client.h"

#include <curl/curl.h>

#include <algorithm>

#include "common/debug_log.h"
#include "common/web_address.h"
#include "engine/web_file_address.h"

namespace engine {

// Everything one request needs until its callback has run. Curl is given raw pointers to this
// object and its error buffer, so it must stay at one address while the transfer runs; it is
// therefore held by unique_ptr.
struct WebClient::Transfer {
  RequestId id = 0;
  CURL* easy = nullptr;
  curl_mime* mime = nullptr;
  WebCallback done;
  bool has_owner = false;
  std::weak_ptr<void> owner;
  WebResponse response;
  char error_buffer[CURL_ERROR_SIZE] = {};
  size_t limit = 0;
  bool too_large = false;
  std::string refused_redirect;  // why a redirect's address was refused

  ~Transfer() {
    if (mime) curl_mime_free(mime);
    if (easy) curl_easy_cleanup(easy);
  }
};

namespace {

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<WebClient::Transfer*>(user);
  size_t n = size * count;
  // Checked before appending, so the body never grows past the limit. With a limit of 100 and 60
  // bytes held, 40 more are accepted and 41 abort the transfer.
  if (t->response.body.size() + n > t->limit) {
    t->too_large = true;
    return 0;  // aborts the transfer
  }
  t->response.body.append(data, n);
  return n;
}

// Before each request goes out, the first and every redirect's: a redirect may not
// lead where the address rule would not let a request start (plain http elsewhere
// than this machine, credentials in the address).
int BeforeRequest(void* user, char*, char*, int, int) {
  auto* t = static_cast<WebClient::Transfer*>(user);
  char* url = nullptr;
  if (curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url) {
    t->refused_redirect = "no address to check";
    return CURL_PREREQFUNC_ABORT;
  }
  if (std::string why; !quellor::IsAllowedWebAddress(url, &why)) {
    // Kept because curl's result code only tells that a callback aborted; Poll puts this reason in
    // the error text.
    t->refused_redirect = why;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

// Sorts curl's codes into connection trouble (Passing), certificate and handshake trouble (Tls)
// and the rest. Poll asks only when the transfer was not aborted by OnBody or BeforeRequest.
WebFailure FailureOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return WebFailure::Passing;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
      return WebFailure::Tls;
    default:
      return WebFailure::Other;
  }
}

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
};

}  // namespace

WebClient::WebClient(WebSettings settings) : settings_(std::move(settings)) {
  // Set up once, by the first client, and cleaned up at program exit. Being complete before that
  // client's constructor ends, it also outlives clients with static storage.
  static CurlGlobal global;
  multi_ = curl_multi_init();
}

WebClient::~WebClient() {
  // Easy handles must leave the multi handle before they are cleaned up, and the multi handle goes
  // last. Callbacks of unfinished requests are not run.
  for (auto& [id, t] : transfers_) curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
  transfers_.clear();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

RequestId WebClient::Start(std::unique_ptr<Transfer> t, const std::string& url) {
  t->id = ++last_id_;
  t->limit = settings_.max_response_bytes;
  RequestId id = t->id;
  // Answered on the spot, but still queued for Poll, so the caller has the id before its callback
  // runs.
  if (AnswerWithoutNetwork(url, settings_, t->response)) {
    local_done_.push_back(std::move(t));
    return id;
  }
  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(settings_.max_redirects));
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, BeforeRequest);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, t.get());
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings_.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, settings_.ca_file.c_str());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, settings_.connect_timeout_ms);
  // Gives up when less than 1 byte a second arrives for stall_timeout_s. No limit is set on the
  // total time, so a long download that keeps moving may finish.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, settings_.stall_timeout_s);
  // Keeps curl from using signals for its timeouts, which is unsuitable in a program with several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, settings_.user_agent.c_str());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error_buffer);
  // A failed start is reported like any other result, through the callback in Poll.
  if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
    t->response.error = "request could not be started";
    t->response.failure = WebFailure::Other;
    local_done_.push_back(std::move(t));
    return id;
  }
  // Only the pointer moves into the map; the Transfer that curl points to stays where it is.
  transfers_.emplace(id, std::move(t));
  return id;
}

namespace {

std::unique_ptr<WebClient::Transfer> NewTransfer(WebCallback done, const Trackable* owner) {
  auto t = std::make_unique<WebClient::Transfer>();
  t->easy = curl_easy_init();
  t->done = std::move(done);
  if (owner) {
    // An empty weak_ptr also counts as expired, so this flag tells a request without an owner from
    // one whose owner is gone.
    t->has_owner = true;
    t->owner = owner->Token();
  }
  return t;
}

}  // namespace

RequestId WebClient::Get(const std::string& url, WebCallback done, const Trackable* owner) {
  auto t = NewTransfer(std::move(done), owner);
  curl_easy_setopt(t->easy, CURLOPT_HTTPGET, 1L);
  return Start(std::move(t), url);
}

RequestId WebClient::PostForm(const std::string& url, const std::vector<FormField>& fields,
                              WebCallback done, const Trackable* owner) {
  auto t = NewTransfer(std::move(done), owner);
  std::string body;
  for (const auto& f : fields) {
    // Escaped so that separators inside a name or value do not split the form: the field "a b"
    // with value "1&2" becomes a%20b=1%262.
    char* name = curl_easy_escape(t->easy, f.name.data(), static_cast<int>(f.name.size()));
    char* value = curl_easy_escape(t->easy, f.value.data(), static_cast<int>(f.value.size()));
    if (!body.empty()) body += '&';
    body += std::string(name ? name : "") + "=" + (value ? value : "");
    curl_free(name);
    curl_free(value);
  }
  // The size must be set before COPYPOSTFIELDS, which copies that many bytes at once; body may
  // then go out of scope.
  curl_easy_setopt(t->easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(t->easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
  return Start(std::move(t), url);
}

RequestId WebClient::PostMultipart(const std::string& url, const std::vector<FormField>& fields,
                                   const std::vector<FilePart>& files, WebCallback done,
                                   const Trackable* owner) {
  auto t = NewTransfer(std::move(done), owner);
  t->mime = curl_mime_init(t->easy);
  for (const auto& f : fields) {
    curl_mimepart* part = curl_mime_addpart(t->mime);
    curl_mime_name(part, f.name.c_str());
    curl_mime_data(part, f.value.data(), f.value.size());
  }
  for (const auto& f : files) {
    curl_mimepart* part = curl_mime_addpart(t->mime);
    curl_mime_name(part, f.name.c_str());
    curl_mime_filename(part, f.file_name.c_str());
    curl_mime_type(part, f.content_type.empty() ? "application/octet-stream" : f.content_type.c_str());
    // Curl copies the data here, so the caller's files need not outlive this call.
    curl_mime_data(part, f.data.data(), f.data.size());
  }
  curl_easy_setopt(t->easy, CURLOPT_MIMEPOST, t->mime);
  return Start(std::move(t), url);
}

// Drops the request from whichever container holds it, without running its callback. An unknown or
// finished id does nothing.
void WebClient::Cancel(RequestId id) {
  auto it = transfers_.find(id);
  if (it != transfers_.end()) {
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), it->second->easy);
    transfers_.erase(it);
  }
  std::erase_if(local_done_, [id](const auto& t) { return t->id == id; });
}

// Counts the request even when its owner has been destroyed and the callback is skipped. The
// Transfer is freed on return, so the response passed to the callback lives only as long as that
// call.
void WebClient::Finish(std::unique_ptr<Transfer> t) {
  ++completed_;
  if (t->has_owner && t->owner.expired()) return;
  if (t->done) t->done(t->response);
}

void WebClient::Wait(int timeout_ms) {
  // Returns at once when there is nothing to wait for or a local result is ready for Poll.
  if (transfers_.empty() || !local_done_.empty() || timeout_ms <= 0) return;
  auto* multi = static_cast<CURLM*>(multi_);
  int running = 0;
  curl_multi_perform(multi, &running);
  // One finished in that step: the next Poll hands it over, no need to wait.
  if (static_cast<size_t>(running) < transfers_.size()) return;
  curl_multi_poll(multi, nullptr, 0, timeout_ms, nullptr);
}

void WebClient::Poll() {
  // Taken out first, since a callback may start a request that adds to local_done_ while this loop
  // runs; that one is handed over by the next Poll.
  auto local = std::move(local_done_);
  local_done_.clear();
  for (auto& t : local) Finish(std::move(t));
  if (transfers_.empty()) return;
  auto* multi = static_cast<CURLM*>(multi_);
  int running = 0;
  curl_multi_perform(multi, &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    // Found by handle: a message may outlive a transfer cancelled by an earlier callback.
    CURL* easy = msg->easy_handle;
    // Read before the handle is removed, as msg is no longer valid after that.
    CURLcode code = msg->data.result;
    auto it = std::find_if(transfers_.begin(), transfers_.end(),
                           [easy](const auto& entry) { return entry.second->easy == easy; });
    if (it == transfers_.end()) continue;
    curl_multi_remove_handle(multi, easy);
    // Out of the map before Finish, so the callback may start or cancel requests without
    // disturbing this one.
    auto t = std::move(it->second);
    transfers_.erase(it);
    // Means that the exchange completed, not that the server agreed: a 404 also comes here, with
    // its status and body.
    if (code == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
      t->response.status = static_cast<int>(status);
    } else {
      t->response.status = 0;
      // Part of a body may have arrived before the failure; it is not passed on.
      t->response.body.clear();
      // The client's own aborts are looked at first, because curl reports them as general write or
      // callback errors.
      t->response.failure = t->too_large || !t->refused_redirect.empty() ? WebFailure::Other : FailureOf(code);
      t->response.error = t->too_large                  ? "response too large"
                          : !t->refused_redirect.empty() ? "redirect to an unsupported address: " + t->refused_redirect
                          : code == CURLE_OPERATION_TIMEDOUT
                              ? std::string("timed out: ") + t->error_buffer
                              : std::string(curl_easy_strerror(code)) +
                                    (t->error_buffer[0] ? std::string(": ") + t->error_buffer : "");
    }
    Finish(std::move(t));
  }
}

}  // namespace engine
