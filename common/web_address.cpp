/*
 * Splits an http or https address into scheme, host and port, and decides which addresses are
 * accepted. ParseWebAddress refuses blanks and control characters, takes the scheme, cuts the
 * authority at the first "/", "?" or "#", and lowers its case before the host tests, which know
 * lower-case letters only. IsAllowedWebAddress builds on that result and accepts plain http for
 * loopback hosts alone.
 */
#include "common/web_address.h"

#include <algorithm>

#include "common/ascii_text.h"

namespace quellor {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }
bool IsNameChar(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || c == '-' || c == '_'; }

// Four decimal parts of 0 to 255, one to three digits each.
bool IsDottedQuad(std::string_view host) {
  int parts = 0;
  size_t i = 0;
  while (true) {
    size_t end = host.find('.', i);
    if (end == std::string_view::npos) end = host.size();
    const std::string_view part = host.substr(i, end - i);
    // Three digits at most keep value within 999, so it cannot overflow.
    if (part.empty() || part.size() > 3) return false;
    int value = 0;
    for (char c : part) {
      if (!IsDigit(c)) return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255 || ++parts > 4) return false;
    // "127.1" ends here with two parts and fails. After a trailing dot, i equals host.size(), and
    // the next part is empty and refused.
    if (end == host.size()) return parts == 4;
    i = end + 1;
  }
}

// A host name of non-empty labels (one trailing dot allowed), or an IPv4 address; an
// all-numeric host that is not four decimal parts is refused, since resolvers read
// "127.1" or "0x7f.1" in ways people do not expect.
bool IsHostName(std::string_view host) {
  if (host.empty()) return false;
  bool numeric = true;
  for (char c : host) {
    if (!IsNameChar(c) && c != '.') return false;
    numeric = numeric && (IsDigit(c) || c == '.');
  }
  if (numeric) return IsDottedQuad(host);
  // One dot is dropped, from this view only, so "a.." still ends in a dot and is refused below.
  if (host.back() == '.') host.remove_suffix(1);
  if (host.empty() || host.front() == '.' || host.back() == '.') return false;
  return host.find("..") == std::string_view::npos;
}

bool IsIpv6Literal(std::string_view host) {  // with its brackets
  if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
  for (char c : host.substr(1, host.size() - 2))
    if (!IsHex(c) && c != ':' && c != '.') return false;
  return host.find(':') != std::string_view::npos;
}

}  // namespace

bool IsLoopbackHost(std::string_view host) {
  const std::string h = AsciiLower(host);
  // The prefix alone would also match a name such as "127.example.com".
  return h == "localhost" || h == "[::1]" || (h.starts_with("127.") && IsDottedQuad(h));
}

std::optional<WebAddress> ParseWebAddress(std::string_view url) {
  // Where char is signed, bytes from 0x80 up would be negative and count as control characters
  // without the cast.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
  WebAddress a;
  if (StartsWithNoCase(url, "https://")) {
    a.scheme = "https";
  } else if (StartsWithNoCase(url, "http://")) {
    a.scheme = "http";
  } else {
    return std::nullopt;
  }
  const std::string_view rest = url.substr(a.scheme.size() + 3);
  const std::string authority = AsciiLower(rest.substr(0, rest.find_first_of("/?#")));
  // An "@" would mean credentials; browsers read a backslash as a slash and so could see another
  // host.
  if (authority.find_first_of("@\\") != std::string::npos) return std::nullopt;
  size_t host_end = 0;
  // Brackets come first, since the colons inside them would otherwise be taken for the start of a
  // port.
  if (authority.starts_with('[')) {
    host_end = authority.find(']');
    if (host_end == std::string::npos) return std::nullopt;
    ++host_end;
    a.host = authority.substr(0, host_end);
    if (!IsIpv6Literal(a.host)) return std::nullopt;
  } else {
    // With no colon, find gives npos, and min turns that into the whole length.
    host_end = std::min(authority.find(':'), authority.size());
    a.host = authority.substr(0, host_end);
    if (!IsHostName(a.host)) return std::nullopt;
  }
  if (host_end < authority.size()) {
    const std::string_view port = std::string_view(authority).substr(host_end);
    // The length counts the colon, so one to five digits pass and the number stays within 99999;
    // "host:" is refused, and so is "[::1]x".
    if (port.size() < 2 || port.size() > 6 || port[0] != ':') return std::nullopt;
    for (char c : port.substr(1)) {
      if (!IsDigit(c)) return std::nullopt;
      a.port = a.port * 10 + (c - '0');
    }
    // A written port 0 is refused, which leaves 0 in the result to mean that none was written.
    if (a.port < 1 || a.port > 65535) return std::nullopt;
  }
  return a;
}

bool IsAllowedWebAddress(std::string_view url, std::string* why) {
  auto say = [why](const char* text) {
    if (why) *why = text;
    return false;
  };
  const auto a = ParseWebAddress(url);
  if (!a) return say("not a well-formed http(s) address without credentials");
  if (a->scheme == "http" && !IsLoopbackHost(a->host))
    return say("not an https:// address (http:// only to this machine)");
  return true;
}

}  // namespace quellor
