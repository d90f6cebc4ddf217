/*
 * Carries mails from any thread to an SMTP relay through one worker thread. Callers put a mail in
 * a bounded queue and return at once; the worker takes the oldest, builds the message text and
 * lets libcurl deliver it. One mutex guards the queue, the stop flag and both counters, and it is
 * not held while a mail is on its way. The destructor sets the flag, empties the queue and joins
 * the worker, so it may wait for one delivery but not for the queue.
 */
#include "server/mail_sender.h"

#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <ctime>

#include "common/debug_log.h"
#include "server/key_hasher.h"

namespace quellor::server {
namespace {

constexpr size_t kQueue_Limit = 1000;

// Tells whether the relay is on this machine, where Send does not insist on TLS. The prefixes for
// localhost end in ":" or "/", so a longer host name that merely starts with localhost does not
// match.
bool IsLoopbackRelay(const std::string& url) {
  for (const char* prefix : {"smtp://127.", "smtp://localhost:", "smtp://localhost/", "smtp://[::1]"})
    if (url.rfind(prefix, 0) == 0) return true;
  return url == "smtp://localhost";
}

// What is left to send of one message. It refers to the text without copying it, so the text must
// outlive the transfer.
struct Upload {
  const std::string& text;
  size_t at = 0;
};

// libcurl's read callback: hands over the next piece, at most size * count bytes. With 10 bytes
// left and room for 4 the calls give 4, 4, 2 and then 0, which tells libcurl that the message is
// complete.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* up = static_cast<Upload*>(user);
  const size_t n = std::min(size * count, up->text.size() - up->at);
  std::memcpy(buffer, up->text.data() + up->at, n);
  up->at += n;
  return n;
}

// The Date header in UTC. The English names are spelled out here because strftime would take them
// from the process's locale.
std::string MailDate(int64_t unix_time) {
  const std::time_t t = static_cast<std::time_t>(unix_time);
  std::tm tm{};
  gmtime_r(&t, &tm);
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

// Header values come from the settings and from checked addresses; a line break in
// one would start a header of its own, so any control character is dropped.
std::string HeaderValue(const std::string& value) {
  std::string out;
  for (char c : value)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out.push_back(c);
  return out;
}

}  // namespace

MailSender::MailSender(MailSettings settings) : settings_(std::move(settings)) {
  // A static, so libcurl is set up once per process however many senders are made, and before the
  // worker below can use it.
  static const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)curl_ready;
  thread_ = std::thread([this] { Run(); });
}

MailSender::~MailSender() {
  {
    // The mail being sent finishes (within its time-out); queued ones are dropped, so
    // that a stop stays bounded. Their players can ask again.
    std::lock_guard lock(mutex_);
    stop_ = true;
    if (!queue_.empty()) quellor::DebugLog("mail: stopping; " + std::to_string(queue_.size()) + " queued mails dropped");
    // Dropped mails count as failed, so each mail that was accepted ends up in one of the two
    // counters.
    failed_ += static_cast<int64_t>(queue_.size());
    queue_.clear();
  }
  wake_.notify_all();
  thread_.join();
}

bool MailSender::Queue(Mail mail) {
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= kQueue_Limit || stop_) return false;
    queue_.push_back(std::move(mail));
  }
  wake_.notify_one();
  return true;
}

int64_t MailSender::Sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

int64_t MailSender::Failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

void MailSender::Run() {
  for (;;) {
    Mail mail;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      // Being awake with an empty queue can only mean stop_, since the wait ends on nothing else.
      if (queue_.empty()) return;
      mail = std::move(queue_.front());
      queue_.pop_front();
    }
    const bool ok = Send(mail);
    std::lock_guard lock(mutex_);
    ++(ok ? sent_ : failed_);
  }
}

std::string MailSender::Message(const MailSettings& settings, const Mail& mail, int64_t unix_time) {
  std::string m;
  m += "Date: " + MailDate(unix_time) + "\r\n";
  m += "From: " + HeaderValue(settings.from) + "\r\n";
  m += "To: " + HeaderValue(mail.to) + "\r\n";
  m += "Subject: " + HeaderValue(mail.subject) + "\r\n";
  // Without an "@" find gives npos, and npos + 1 is 0, so the whole sender text is used as the
  // domain.
  const std::string domain = settings.from.substr(settings.from.find('@') + 1);
  m += "Message-ID: <" + NewRandomName() + "@" + HeaderValue(domain) + ">\r\n";
  m += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
  // Rewrites the line ends: "a\nb\r\n" becomes "a\r\nb\r\n". Empty lines stay, and a last line
  // without a line end gets one.
  for (size_t at = 0; at < mail.text.size();) {
    size_t end = mail.text.find('\n', at);
    if (end == std::string::npos) end = mail.text.size();
    std::string line = mail.text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    m += line + "\r\n";
    at = end + 1;
  }
  return m;
}

bool MailSender::Send(const Mail& mail) {
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string text = Message(settings_, mail, now);
  Upload upload{text};
  curl_slist* rcpt = curl_slist_append(nullptr, ("<" + mail.to + ">").c_str());
  const std::string from = "<" + settings_.from + ">";
  curl_easy_setopt(curl, CURLOPT_URL, settings_.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  // libcurl keeps only the pointer to this list, so it is freed after the transfer.
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, settings_.timeout_seconds);
  // Keeps libcurl from using signals for its time-outs, which would not suit a process with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // CURLUSESSL_ALL makes the transfer fail when the relay offers no TLS, rather than go on in
  // plain text.
  if (!IsLoopbackRelay(settings_.url)) curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  if (!settings_.user.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password.c_str());
  }
  const CURLcode rc = curl_easy_perform(curl);
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);
  // The address is the player's: the log names neither it nor the mail's link.
  if (rc != CURLE_OK) quellor::DebugLog(std::string("mail: the relay refused or failed: ") + curl_easy_strerror(rc));
  return rc == CURLE_OK;
}

}  // namespace quellor::server
