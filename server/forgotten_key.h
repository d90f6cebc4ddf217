#pragma once
// The way back for a player who forgot the key: a one-time link, mailed to the login
// name through the relay (or made by an operator), to a small page of this server
// where a new key is set. Tokens are random and kept only as digests; a link lasts
// an hour and works once.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/account_service.h"
#include "server/http_front.h"
#include "server/mail_sender.h"
#include "server/service_settings.h"
#include "server/storage.h"

namespace quellor::server {

class ForgottenKey {
 public:
  static constexpr std::string_view kPath = "/reset-key";
  static constexpr int64_t kLink_Seconds = 3600;
  static constexpr int kLinks_Per_Hour = 3;  // per account, however many addresses ask

  // mail: the relay, or null when there is none (then requests are only logged).
  ForgottenKey(Storage& storage, AccountService& account, const ServiceSettings& settings, Clock clock,
               std::unique_ptr<MailSender> mail);

  // A recorded forgotten-key request of a bound account: the link goes by mail.
  void Requested(int64_t player_id, const std::string& name);
  // A new link for the account bound to that login name; nothing when none is.
  std::optional<std::string> IssueLinkFor(const std::string& name);

  // GET shows the page of a link, POST sets the key (hashing: a slow request).
  HttpResponse Page(const HttpRequest& request);
  static bool IsSlow(const HttpRequest& request) { return request.method == "POST"; }

  const MailSender* Mailer() const { return mail_.get(); }

 private:
  std::optional<std::string> IssueLink(int64_t player_id);

  Storage& storage_;
  AccountService& account_;
  const ServiceSettings& settings_;
  Clock clock_;
  std::unique_ptr<MailSender> mail_;
};

}  // namespace quellor::server
