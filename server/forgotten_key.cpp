/*
 * Replaces a forgotten key by means of a one-time link. A player's request or an operator's
 * command ends in IssueLink, which stores the digest of a fresh random token and puts the token
 * itself into the URL. That URL leads back to Page: a GET looks the token up and shows a form, and
 * a POST hands token and key to AccountService, whose result picks the answer. Storage, account
 * service and settings are held by reference and must outlive the object. MakeKeyResetLink builds
 * the same pieces for a single link, without mail.
 */
#include "server/forgotten_key.h"

#include <algorithm>

#include "common/debug_log.h"
#include "server/form_parser.h"
#include "server/key_hasher.h"

namespace quellor::server {
namespace {

// A token as NewSessionToken makes them: 43 characters of base64url.
bool IsToken(std::string_view text) {
  // Unpadded base64url needs 43 characters for 32 bytes: 256 bits at 6 bits each, rounded up. None
  // of the accepted characters has a meaning in HTML, which KeyForm relies on.
  return text.size() == 43 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
         });
}

// The page itself: no script, no outside resource, no referrer for the link it was
// opened with, never cached, never inside another site's frame (where a page laid over
// it could lead the reader into submitting a key).
HttpResponse Html(unsigned status, const std::string& body) {
  HttpResponse r;
  r.status = status;
  r.content_type = "text/html; charset=utf-8";
  r.cache_control = "no-store";
  // frame-ancestors stands only in this header because browsers ignore it in a meta tag; the tag
  // in the body repeats the other rules.
  r.content_security_policy = "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'";
  r.frame_options = "DENY";
  r.body =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"referrer\" content=\"no-referrer\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
      "form-action 'self'\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>Quellor: a new key</title>"
      "<style>body{font-family:sans-serif;max-width:28em;margin:3em auto;padding:0 1em;color:#223}"
      "input{font-size:1.2em;width:100%;margin:.3em 0 1em}button{font-size:1.1em;padding:.4em 1.2em}"
      ".note{color:#a33}</style></head><body><h1>Quellor</h1>\n" +
      body + "\n</body></html>\n";
  return r;
}

// Token and note go into the HTML unescaped. Callers must pass a token that IsToken accepted and a
// note that is fixed text of this file; an empty note adds no paragraph.
HttpResponse KeyForm(unsigned status, const std::string& token, const std::string& note) {
  std::string body;
  if (!note.empty()) body += "<p class=\"note\">" + note + "</p>\n";
  body +=
      "<form method=\"post\" action=\"/reset-key\">"
      "<input type=\"hidden\" name=\"token\" value=\"" + token + "\">"
      "<label>New key (6 to 64 digits)<input name=\"key\" type=\"password\" inputmode=\"numeric\" "
      "pattern=\"[0-9]{6,64}\" minlength=\"6\" maxlength=\"64\" required autocomplete=\"new-password\"></label>"
      "<label>The same key again<input name=\"key2\" type=\"password\" inputmode=\"numeric\" "
      "pattern=\"[0-9]{6,64}\" minlength=\"6\" maxlength=\"64\" required autocomplete=\"new-password\"></label>"
      "<button type=\"submit\">Set the new key</button></form>";
  return Html(status, body);
}

// One answer for a missing, malformed, unknown or expired token, so the reply does not tell these
// cases apart.
HttpResponse Expired() {
  return Html(410,
              "<p>This link is no longer valid: it was used already, a newer one was sent, or its hour "
              "is over.</p><p>Ask the game for a new one (\"forgot the key\").</p>");
}

}  // namespace

ForgottenKey::ForgottenKey(Storage& storage, AccountService& account, const ServiceSettings& settings,
                           Clock clock, std::unique_ptr<MailSender> mail)
    : storage_(storage), account_(account), settings_(settings), clock_(std::move(clock)), mail_(std::move(mail)) {}

// Returns the URL only once the token's digest is stored. The plain token exists just in this call
// and in the link, so a lost link cannot be rebuilt from the database, only replaced by a new one.
std::optional<std::string> ForgottenKey::IssueLink(int64_t player_id) {
  const int64_t now = clock_();
  const std::string token = NewSessionToken();
  bool issued = false;
  const bool ok = storage_.Write([&](StorageTx& tx) {
    // Count and insert share one write transaction. With a limit of 3, a count of 2 still stores a
    // token, while a count of 3 returns before anything is written.
    if (tx.CountResetTokens(player_id, now - 3600) >= kLinks_Per_Hour) return;
    tx.PutResetToken(TokenDigest(token), player_id, now, now + kLink_Seconds);
    issued = true;
  });
  // Write can succeed without storing a token, when the limit made the callback return early;
  // issued tells that case from a stored one.
  if (!ok || !issued) return std::nullopt;
  return settings_.public_url + std::string(kPath) + "?token=" + token;
}

// Reports its outcome only to the log, and names the account there by its id, not by the login
// name. Without a relay it stops before IssueLink, so no token is stored and none counts against
// the hourly limit.
void ForgottenKey::Requested(int64_t player_id, const std::string& name) {
  const std::string who = "account " + std::to_string(player_id);
  if (!mail_) {
    quellor::DebugLog("forgotten key: " + who + " asked for a new key; no mail relay is set "
                      "(quellor-server reset-key makes a link)");
    return;
  }
  const auto link = IssueLink(player_id);
  if (!link) {
    quellor::DebugLog("forgotten key: " + who + " asked again within the hour; no new link");
    return;
  }
  Mail mail;
  mail.to = name;
  mail.subject = "Quellor: choose a new key";
  mail.text =
      "Someone, hopefully you, asked to replace the key of the Quellor account " + name +
      ".\n\nOpen this link within an hour to choose a new key; it works once:\n\n" + *link +
      "\n\nSetting a new key ends the account's sessions on every device; log in again with the new key.\n"
      "If you did not ask for this, ignore this mail: your key stays as it is.\n";
  if (mail_->Queue(std::move(mail))) quellor::DebugLog("forgotten key: a one-time link for " + who + " is being mailed");
  else quellor::DebugLog("forgotten key: the mail queue is full; no link for " + who);
}

// The operator's way to a link: it looks the account up by login name, then goes through the same
// IssueLink, so the hourly limit holds here too.
std::optional<std::string> ForgottenKey::IssueLinkFor(const std::string& name) {
  std::optional<Player> player;
  if (!storage_.Read([&](StorageTx& tx) { player = tx.FindPlayerByLoginName(name); }) || !player) return std::nullopt;
  return IssueLink(player->id);
}

HttpResponse ForgottenKey::Page(const HttpRequest& request) {
  // GET only reads: the token is looked up but not handed to ResetKey, so opening or reloading the
  // page does not use the link up.
  if (request.method == "GET") {
    const size_t q = request.target.find('?');
    const auto query = q == std::string::npos ? std::nullopt : ParseUrlEncoded(std::string_view(request.target).substr(q + 1));
    const FormField* token = query ? query->Find("token") : nullptr;
    if (!token || !IsToken(token->value)) return Expired();
    std::optional<int64_t> player;
    const int64_t now = clock_();
    // A failed read answers 503, not the expired page, because the link may still be good once the
    // database answers again.
    if (!storage_.Read([&](StorageTx& tx) { player = tx.FindResetToken(TokenDigest(token->value), now); }))
      return Html(503, "<p>The server cannot answer right now; try the link again in a while.</p>");
    if (!player) return Expired();
    return KeyForm(200, token->value, "");
  }
  if (request.method != "POST") return Html(405, "<p>Open the link of the mail.</p>");
  const auto form = ParseUrlEncoded(request.body);
  const FormField* token = form ? form->Find("token") : nullptr;
  const FormField* key = form ? form->Find("key") : nullptr;
  const FormField* again = form ? form->Find("key2") : nullptr;
  if (!token || !IsToken(token->value)) return Expired();
  // A missing field is treated like a mismatch. The form comes back with the same token, which has
  // not been passed to ResetKey yet.
  if (!key || !again || key->value != again->value)
    return KeyForm(400, token->value, "The two keys differ; type the same key twice.");
  // The browser's pattern is only a convenience; what counts as a key is decided in ResetKey.
  // Unavailable leaves the switch and reaches the 503 below.
  switch (account_.ResetKey(token->value, key->value)) {
    case AccountService::KeyReset::Done:
      return Html(200, "<p>Your new key is set. Log in with it in the game (the account's other sessions "
                       "have ended).</p>");
    case AccountService::KeyReset::BadKey:
      return KeyForm(400, token->value, "A key is 6 to 64 digits.");
    case AccountService::KeyReset::BadToken: return Expired();
    case AccountService::KeyReset::Unavailable: break;
  }
  return Html(503, "<p>The server cannot answer right now; try the link again in a while.</p>");
}

}  // namespace quellor::server

#include "server/game_server.h"
#include "server/sqlite_storage.h"

namespace quellor::server {

std::optional<std::string> MakeKeyResetLink(const GameServerSettings& settings, const std::string& name,
                                            std::string* error) {
  if (!KeyHasher::Init()) {
    if (error) *error = "libsodium cannot start";
    return std::nullopt;
  }
  auto storage = OpenStorage(settings, error);
  if (!storage) return std::nullopt;
  // ForgottenKey keeps a reference to this copy, so it is declared before the objects that use it
  // and gets its public_url before a link is made.
  ServiceSettings service = settings.service;
  std::string url = settings.public_url;
  if (url.empty())
    url = std::string(settings.http.tls_cert_file.empty() ? "http://" : "https://") + settings.listen_host + ":" +
          std::to_string(settings.listen_port);
  while (!url.empty() && url.back() == '/') url.pop_back();
  service.public_url = url;
  const Clock clock = SystemClock();
  AccountService account(*storage, service, clock);
  // No mail sender is needed: the link goes back to the caller instead of to the login name.
  ForgottenKey forgotten(*storage, account, service, clock, nullptr);
  auto link = forgotten.IssueLinkFor(name);
  if (!link && error) *error = "no account is bound to that name, or it had three links within the hour";
  return link;
}

}  // namespace quellor::server
