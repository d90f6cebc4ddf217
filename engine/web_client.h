#pragma once
// Web requests on libcurl's multi interface. Sending never blocks: the frame loop
// polls the transfers once per frame and runs each completion callback on the main
// thread, in the async phase. TLS peers and host names are always verified. Only
// addresses the web-address rule allows are fetched, redirects' included; "file://"
// addresses are read from the allowed folders only (the shipped files), for loaders
// that treat both alike.
//
//   engine::Web().Get(url, [this](const engine::WebResponse& r) {
//     if (!r.Ok()) { ...failed: r.error or r.status... }
//   }, this);

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ref.h"

namespace engine {

struct WebSettings {
  long connect_timeout_ms = 10000;
  // A transfer that moves no bytes for this long fails ("stalled").
  long stall_timeout_s = 20;
  size_t max_response_bytes = 32 * 1024 * 1024;
  int max_redirects = 5;
  std::string user_agent = "Quellor";
  std::string ca_file;  // empty: the system's certificate store
  // Folders "file://" addresses may be read from.
  std::vector<std::filesystem::path> file_roots;
};

struct FormField {
  std::string name, value;
};

struct FilePart {
  std::string name, file_name, content_type;
  std::string data;  // bytes
};

// How a request that did not complete failed.
enum class WebFailure {
  None,
  Passing,  // refused, reset or timed-out connection, or a host not found: worth trying again
  Tls,      // the peer's certificate or the TLS handshake
  Other,    // a refused address, a reply too large, anything else
};

struct WebResponse {
  int status = 0;        // HTTP status; 0 after a transport error
  std::string body;      // bytes
  std::string error;     // transport error, empty when the exchange completed
  WebFailure failure = WebFailure::None;
  bool Ok() const { return error.empty() && status >= 200 && status < 300; }
};

using WebCallback = std::function<void(const WebResponse&)>;
using RequestId = uint64_t;

class WebClient {
 public:
  explicit WebClient(WebSettings settings = {});
  ~WebClient();
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  WebSettings& Settings() { return settings_; }

  RequestId Get(const std::string& url, WebCallback done, const Trackable* owner = nullptr);
  // application/x-www-form-urlencoded
  RequestId PostForm(const std::string& url, const std::vector<FormField>& fields, WebCallback done,
                     const Trackable* owner = nullptr);
  // multipart/form-data with text fields and file parts
  RequestId PostMultipart(const std::string& url, const std::vector<FormField>& fields,
                          const std::vector<FilePart>& files, WebCallback done,
                          const Trackable* owner = nullptr);
  // Drops a request; its callback never runs.
  void Cancel(RequestId id);
  size_t InFlight() const { return transfers_.size(); }
  // Transfers finished so far (their callbacks ran).
  uint64_t Completed() const { return completed_; }
  // Moves the transfers in flight on and waits up to timeout_ms for one of them to have
  // news (bytes to read or send, a connection made); returns at once when none is in
  // flight. The loop sleeps in it between frames, so a reply is taken up as it comes.
  void Wait(int timeout_ms);

  // Advances the transfers without waiting and runs the callbacks of finished ones.
  void Poll();

  struct Transfer;  // one request in flight (web_client.cpp)

 private:
  RequestId Start(std::unique_ptr<Transfer> transfer, const std::string& url);
  void Finish(std::unique_ptr<Transfer> transfer);
  uint64_t completed_ = 0;

  WebSettings settings_;
  void* multi_ = nullptr;  // CURLM*
  std::map<RequestId, std::unique_ptr<Transfer>> transfers_;
  std::vector<std::unique_ptr<Transfer>> local_done_;  // file:// reads and refused addresses
  RequestId last_id_ = 0;
};

}  // namespace engine
