#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the engine's web tests. Paths:
//   /echo         200, body = "<method>\n<content-type>\n<request body>"
//   /status/<n>   status n, body "status"
//   /redirect?to=<address>   302 to that address
//   /stall        sends the headers and a few bytes, then nothing until stopped
//   /big          200 with a 1 MiB body
//   /held         200 "held", once ReleaseHeld is called after it arrived
// One thread per connection; Stop (or the destructor) ends them all.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LocalHttpServer {
 public:
  struct Request {
    std::string method, path, content_type, body;
  };

  LocalHttpServer();
  ~LocalHttpServer() { Stop(); }
  int Port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<Request> Requests();
  void Stop();

  // Requests to /held that wait for their release now.
  int Held();
  // Answers every /held request waiting now.
  void ReleaseHeld();
  // Waits until `count` connections were answered and closed in all (false after 10 s).
  bool AwaitAnswered(int count);

  // A port on 127.0.0.1 with nothing listening on it.
  static int RefusedPort();

  // A listening port that never accepts and whose queue is full, so a new connection
  // never completes (for connect time-outs). Closes its sockets when destroyed.
  class FullQueue {
   public:
    FullQueue();
    ~FullQueue();
    int Port() const { return port_; }

   private:
    int port_ = 0;
    std::vector<int> fds_;
  };

 private:
  void Accept();
  void Serve(int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable changed_;  // a release, an answer, or the stop
  std::vector<std::thread> workers_;
  std::vector<Request> requests_;
  int held_ = 0, releases_ = 0, answered_ = 0;
};
