#pragma once
// A loopback HTTP proxy that breaks the link on purpose: the requests whose body holds
// a marker (a command's job id) meet a fault, the others pass. One request per
// connection; every reply goes back with "Connection: close".

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quellor::test {

class TFault_Proxy {
 public:
  enum class Mode {
    Pass,
    Close,    // the server answers; the proxy closes without a byte of it
    Error500, // the server answers; the game gets a 500 instead
    Garbage,  // the server answers; the game gets 200 with bytes that are no reply
    Stall,    // the server answers; the proxy holds it for the stall time, then closes
    Kill,     // the server answers; On_Kill runs (kill it), then the proxy closes
    Down,     // not forwarded: the proxy stops listening (connections refused) until Up
  };

  explicit TFault_Proxy(uint16_t upstream_port);
  ~TFault_Proxy();
  TFault_Proxy(const TFault_Proxy&) = delete;
  TFault_Proxy& operator=(const TFault_Proxy&) = delete;

  uint16_t Port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  void Set_Upstream(uint16_t port) { upstream_ = port; }
  // The next `count` requests holding marker meet mode.
  void Fault(Mode mode, std::string marker, int count = 1);
  void Set_Stall(std::chrono::milliseconds stall) { stall_ms_ = stall.count(); }
  // Runs on the proxy's thread for Mode::Kill.
  std::function<void()> On_Kill;

  void Down();
  void Up();
  int Faults_Applied() const { return applied_; }
  // Requests that held the marker of the last Fault, faulted or passed.
  int Marked_Seen() const { return marked_; }

 private:
  void Listen();
  void Accept_Loop();
  void Serve(int client);

  std::atomic<uint16_t> upstream_;
  uint16_t port_ = 0;
  std::atomic<int> listener_{-1};
  std::atomic<bool> stop_{false};
  std::atomic<long long> stall_ms_{75000};
  std::mutex mutex_;
  std::condition_variable wake_;
  Mode mode_ = Mode::Pass;
  std::string marker_;
  int left_ = 0;
  std::atomic<int> applied_{0};
  std::atomic<int> marked_{0};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

}  // namespace quellor::test
