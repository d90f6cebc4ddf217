#pragma once
// Debian's Chromium, headless, driven through its DevTools protocol over a pipe (no
// port to pick, nothing another helper's browser could reach): open a page, read what
// it logs, evaluate an expression in it, take a screenshot. Every wait is bounded.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quellor::server::testing {

class HeadlessBrowser {
 public:
  // The browser to run: $QUELLOR_CHROMIUM, else /usr/bin/chromium; empty when neither
  // is an executable file.
  static std::string Find();

  // Moves this process into a network namespace of its own with only loopback up, so
  // that neither the server nor the browser it starts can reach beyond this machine
  // (the browser probes for a route to the Internet at start). False, with the reason,
  // where the system allows no namespace (needs root or user namespaces).
  static bool IsolateNetwork(std::string* why);
  // Routes to beyond loopback this process's namespace was asked for so far (each
  // refused): the browser's probes.
  static long UnroutableTries();

  HeadlessBrowser() = default;
  ~HeadlessBrowser();
  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

  // Starts the browser with a new empty profile in profile_dir and a window of that
  // size, and opens a blank page; false with a reason.
  bool Start(const std::string& chromium, const std::filesystem::path& profile_dir, int width, int height,
             std::string* error);

  // Loads the address in the page (what it logs is kept from here on).
  bool Navigate(const std::string& url, std::string* error);

  // A protocol command to the page (to the browser itself when browser_level); its
  // result, or nothing (with the reason) on an error or after the limit.
  std::optional<nlohmann::json> Call(const std::string& method, const nlohmann::json& params,
                                     std::string* error, std::chrono::milliseconds limit = std::chrono::seconds(20),
                                     bool browser_level = false);

  // The value of a JavaScript expression in the page (a promise is awaited).
  std::optional<nlohmann::json> Evaluate(const std::string& expression, std::string* error,
                                         std::chrono::milliseconds limit = std::chrono::seconds(20));

  // The page as a PNG file's bytes.
  std::optional<std::string> Screenshot(std::string* error);

  // Waits until a logged line holds the text; false when the limit passes first.
  bool WaitForLog(const std::string& text, std::chrono::milliseconds limit);

  // Every line the page logged since Navigate: console calls ("log: ..."), uncaught
  // exceptions ("exception: ..."), and the browser's own entries ("security: ...",
  // such as a refusal by the content security policy).
  const std::vector<std::string>& Log() const { return log_; }
  std::string LogText() const;

 private:
  bool Send(const nlohmann::json& message);
  // Reads messages for up to the limit, keeping events; the reply to id when it came.
  std::optional<nlohmann::json> Pump(int id, std::chrono::steady_clock::time_point deadline);
  void Keep(const nlohmann::json& event);

  pid_t pid_ = -1;
  int to_browser_ = -1, from_browser_ = -1;
  std::string buffer_;
  int next_id_ = 1;
  std::string session_;
  std::vector<std::string> log_;
};

}  // namespace quellor::server::testing
