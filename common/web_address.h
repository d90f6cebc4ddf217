#pragma once
// The one rule for a web address the game uses (its server, the pages it opens): the
// settings check, the command transport and the web client all ask this function, so an
// address accepted at start-up is never refused later.
//
//   https://HOST[:PORT][/...]  any named host or IP address
//   http://HOST[:PORT][/...]   only this machine: localhost, 127.0.0.0/8 written as four
//                              decimal parts, or [::1]
//
// Never credentials ("user:pw@") in an address; a port, when written, is 1 to 65535;
// the scheme and host compare without case.

#include <optional>
#include <string>
#include <string_view>

namespace quellor {

struct WebAddress {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // lower case; an IPv6 address keeps its brackets
  int port = 0;        // 0 when none is written
};

// The parts of an http:// or https:// address, or nullopt when it is not well formed
// (other scheme, empty or malformed host, credentials, bad port).
std::optional<WebAddress> ParseWebAddress(std::string_view url);

bool IsLoopbackHost(std::string_view host);

// The rule above; `why` (when given) says what is wrong with a refused address.
bool IsAllowedWebAddress(std::string_view url, std::string* why = nullptr);

}  // namespace quellor
