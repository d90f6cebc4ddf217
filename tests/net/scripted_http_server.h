#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: records every request and answers
// each as the test's script says (status, body, a delay, a stall, or a dropped
// connection). One thread per connection, so replies can overtake each other.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct TRecorded_Request {
  std::string Method;
  std::string Target;
  std::map<std::string, std::string> Headers;  // names in lower case
  std::string Body;
};

struct TScripted_Reply {
  int Status = 200;
  std::string Body;
  std::map<std::string, std::string> Headers;  // sent besides the usual ones
  std::chrono::milliseconds Delay{0};  // before anything is sent
  bool Drop = false;                   // close without a reply
  // Send the headers and this many body bytes, then go silent until the client leaves
  // or the server stops.
  std::optional<std::size_t> Stall_After;
};

// One part of a multipart/form-data body.
struct TForm_Part {
  std::string Name;
  std::optional<std::string> File_Name;
  std::optional<std::string> Content_Type;
  std::string Data;
};

class TScripted_Http_Server {
 public:
  using TScript = std::function<TScripted_Reply(const TRecorded_Request&)>;

  explicit TScripted_Http_Server(TScript script);
  ~TScripted_Http_Server();

  int Port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::vector<TRecorded_Request> Requests() const;

  // The parts of a multipart body, by the boundary of its content type; nothing when
  // the body does not follow it.
  static std::optional<std::vector<TForm_Part>> Parse_Multipart(const TRecorded_Request& request);

 private:
  void Accept_Loop();
  void Serve(int fd);

  TScript script_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<TRecorded_Request> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};
