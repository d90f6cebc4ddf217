// Web requests in the browser, through its own fetch (Emscripten's Fetch API). The page
// talks to the server that served it, so no cross-origin rules apply. The browser calls
// back between frames; the replies are handed to their callbacks in Poll, in the frame
// loop's async phase, as on the desktop.

#include <emscripten/fetch.h>

#include <cstring>

#include "engine/web_client.h"
#include "engine/web_file_address.h"

namespace engine {

// One request's state, shared by Start, OnDone and Poll. The browser holds its bare address as
// user data, so it lives on the heap and keeps that address while its unique_ptr moves into
// transfers_.
struct WebClient::Transfer {
  RequestId id = 0;
  std::string method = "GET";
  std::string content_type;
  std::string body;  // kept until the browser has sent it
  WebCallback done;
  // Tells a request without an owner from one whose owner is gone: an empty weak_ptr counts as
  // expired too.
  bool has_owner = false;
  std::weak_ptr<void> owner;
  WebResponse response;
  emscripten_fetch_t* fetch = nullptr;
  bool finished = false;
  size_t limit = 0;
};

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Works on unsigned bytes, so a byte above 127 gives a valid index into kHex. A space (0x20)
// becomes "%20", and a two-byte UTF-8 letter such as C3 A9 becomes "%C3%A9".
std::string PercentEncode(const std::string& s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (Unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Serves as both success and error handler, so a 404 also lands here: it keeps its status and body
// and leaves error empty, and Ok() turns false through the status alone. It records the outcome
// and leaves the callback to Poll.
void OnDone(emscripten_fetch_t* fetch) {
  auto* t = static_cast<WebClient::Transfer*>(fetch->userData);
  t->fetch = nullptr;
  t->finished = true;
  t->response.status = fetch->status;
  if (fetch->status == 0) {
    t->response.error = "no connection to the server";
    t->response.failure = WebFailure::Passing;
  } else if (static_cast<size_t>(fetch->numBytes) > t->limit) {
    // The status is cleared so that the reply reads as a transport error, with no body. A body of
    // exactly the limit still passes.
    t->response.status = 0;
    t->response.error = "response too large";
    t->response.failure = WebFailure::Other;
  } else if (fetch->data && fetch->numBytes > 0) {
    t->response.body.assign(fetch->data, static_cast<size_t>(fetch->numBytes));
  }
  // The body has been copied into the response by now; closing releases the browser's buffer, so
  // fetch must not be read after this.
  emscripten_fetch_close(fetch);
}

std::unique_ptr<WebClient::Transfer> NewTransfer(WebCallback done, const Trackable* owner) {
  auto t = std::make_unique<WebClient::Transfer>();
  t->done = std::move(done);
  if (owner) {
    t->has_owner = true;
    t->owner = owner->Token();
  }
  return t;
}

}  // namespace

WebClient::WebClient(WebSettings settings) : settings_(std::move(settings)) {}

WebClient::~WebClient() {
  for (auto& [id, t] : transfers_) {
    if (t->fetch) emscripten_fetch_close(t->fetch);  // its callbacks do not run after this
  }
}

// The id is given out before anything can fail, so a refused address also gets one and reports its
// error through the callback in the next Poll, never from inside this call.
RequestId WebClient::Start(std::unique_ptr<Transfer> t, const std::string& url) {
  t->id = ++last_id_;
  t->limit = settings_.max_response_bytes;
  RequestId id = t->id;
  if (AnswerWithoutNetwork(url, settings_, t->response)) {
    local_done_.push_back(std::move(t));
    return id;
  }
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strncpy(attr.requestMethod, t->method.c_str(), sizeof attr.requestMethod - 1);
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.userData = t.get();
  attr.onsuccess = OnDone;
  attr.onerror = OnDone;
  attr.timeoutMSecs = static_cast<unsigned>(settings_.stall_timeout_s * 1000);
  const char* headers[] = {"Content-Type", t->content_type.c_str(), nullptr};
  if (!t->content_type.empty()) attr.requestHeaders = headers;
  if (t->method == "POST") {
    // Points into the transfer's own body, which must not change or go away while the request is
    // out.
    attr.requestData = t->body.data();
    attr.requestDataSize = t->body.size();
  }
  // The map takes ownership before the request starts, so the address given as user data already
  // belongs to a listed transfer; raw is needed because t is empty after the move.
  Transfer* raw = t.get();
  transfers_.emplace(id, std::move(t));
  raw->fetch = emscripten_fetch(&attr, url.c_str());
  return id;
}

RequestId WebClient::Get(const std::string& url, WebCallback done, const Trackable* owner) {
  return Start(NewTransfer(std::move(done), owner), url);
}

RequestId WebClient::PostForm(const std::string& url, const std::vector<FormField>& fields, WebCallback done,
                              const Trackable* owner) {
  auto t = NewTransfer(std::move(done), owner);
  t->method = "POST";
  t->content_type = "application/x-www-form-urlencoded";
  for (const auto& f : fields) {
    // Even an empty field adds "=", so an empty body means this is the first one. Fields a=1 and
    // b="x y" give "a=1&b=x%20y".
    if (!t->body.empty()) t->body += '&';
    t->body += PercentEncode(f.name) + "=" + PercentEncode(f.value);
  }
  return Start(std::move(t), url);
}

RequestId WebClient::PostMultipart(const std::string& url, const std::vector<FormField>& fields,
                                   const std::vector<FilePart>& files, WebCallback done, const Trackable* owner) {
  auto t = NewTransfer(std::move(done), owner);
  t->method = "POST";
  // Start will hand out last_id_ + 1, so the boundary carries this request's own id: after id 4 it
  // contains "part-5". Nothing may start another request between here and Start.
  const std::string boundary = "----quellor-part-" + std::to_string(last_id_ + 1) + "-a7f3c9e1d5b2";
  t->content_type = "multipart/form-data; boundary=" + boundary;
  // Appends one part: the boundary line, the headers, a blank line, the data. The line break after
  // the data belongs to the next boundary, not to the value.
  auto part = [&](const std::string& head, const std::string& data) {
    t->body += "--" + boundary + "\r\n" + head + "\r\n\r\n" + data + "\r\n";
  };
  for (const auto& f : fields) part("Content-Disposition: form-data; name=\"" + f.name + "\"", f.value);
  for (const auto& f : files) {
    part("Content-Disposition: form-data; name=\"" + f.name + "\"; filename=\"" + f.file_name +
             "\"\r\nContent-Type: " + (f.content_type.empty() ? "application/octet-stream" : f.content_type),
         f.data);
  }
  // The two extra dashes mark the end of the form; with no fields or files this line is the whole
  // body.
  t->body += "--" + boundary + "--\r\n";
  return Start(std::move(t), url);
}

void WebClient::Cancel(RequestId id) {
  auto it = transfers_.find(id);
  if (it != transfers_.end()) {
    if (it->second->fetch) emscripten_fetch_close(it->second->fetch);
    transfers_.erase(it);
  }
  // File reads and refused addresses wait here rather than in transfers_, so both lists are
  // searched; an unknown id changes nothing.
  std::erase_if(local_done_, [id](const auto& t) { return t->id == id; });
}

// Counts the request even when its owner is gone and the callback is skipped. The response is
// passed by reference and dies with the transfer on return, so a callback must copy what it keeps.
void WebClient::Finish(std::unique_ptr<Transfer> t) {
  ++completed_;
  if (t->has_owner && t->owner.expired()) return;
  if (t->done) t->done(t->response);
}

// The browser's event loop moves the requests on between frames; nothing to wait for here.
void WebClient::Wait(int) {}

void WebClient::Poll() {
  // Callbacks may start new requests, so the list is emptied first; a file address asked for in a
  // callback is answered in the next Poll.
  auto local = std::move(local_done_);
  local_done_.clear();
  for (auto& t : local) Finish(std::move(t));
  // Finished transfers leave the map before any callback runs, since a callback that starts or
  // cancels a request would change the map under the iterator. They are handed over by ascending
  // id, not by arrival.
  std::vector<std::unique_ptr<Transfer>> finished;
  for (auto it = transfers_.begin(); it != transfers_.end();) {
    if (it->second->finished) {
      finished.push_back(std::move(it->second));
      it = transfers_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& t : finished) Finish(std::move(t));
}

}  // namespace engine
