#pragma once
// Sends plain-text mails through an SMTP relay (libcurl), one at a time on a thread
// of its own, so that a slow relay holds up no request.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace quellor::server {

struct MailSettings {
  std::string url;   // smtp://host:port or smtps://host:port; empty: no relay
  std::string from;  // the sender's address
  std::string user;  // empty: no log-in at the relay
  std::string password;
  // STARTTLS is required on smtp:// unless the relay is on the loopback address.
  long timeout_seconds = 10;
};

struct Mail {
  std::string to;
  std::string subject;
  std::string text;
};

class MailSender {
 public:
  explicit MailSender(MailSettings settings);
  ~MailSender();  // finishes the mail being sent, drops the queued ones
  MailSender(const MailSender&) = delete;
  MailSender& operator=(const MailSender&) = delete;

  // Queues a mail; false when the queue is full (it holds 1000).
  bool Queue(Mail mail);
  // Mails sent and failed so far.
  int64_t Sent() const;
  int64_t Failed() const;

  // The whole message as it goes to the relay: headers and text, CRLF line ends.
  static std::string Message(const MailSettings& settings, const Mail& mail, int64_t unix_time);

 private:
  void Run();
  bool Send(const Mail& mail);

  MailSettings settings_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Mail> queue_;
  bool stop_ = false;
  int64_t sent_ = 0, failed_ = 0;
  std::thread thread_;
};

}  // namespace quellor::server
