/*
 * Holds the rule for web addresses as a table of accepted and refused examples, then checks how an
 * accepted address is split into scheme, host and port. The last test covers the ASCII helpers for
 * lower case and prefixes, which must leave other letters alone.
 */
#include "common/web_address.h"

#include <gtest/gtest.h>

#include "common/ascii_text.h"

namespace quellor {
namespace {

TEST(WebAddress, OneRuleForEveryAddress) {
  const struct {
    const char* url;
    bool allowed;
  } rows[] = {
      // https to any host, http only to this machine
      {"https://games.example/", true},
      {"HTTPS://Games.Example", true},
      {"https://games.example:16901/path?q=1#f", true},
      {"https://203.0.113.7/", true},
      {"https://[2001:db8::1]:443/", true},
      {"https://games.example./", true},
      {"http://127.0.0.1:16901/", true},
      {"http://127.3.4.5/", true},
      {"http://localhost:8080/", true},
      {"HTTP://LOCALHOST/", true},
      {"http://[::1]:16901/", true},
      {"http://[::1]", true},
      {"http://games.example/", false},
      {"http://127.0.0.1.evil.example/", false},
      {"http://127.evil.example/", false},
      {"http://[::1]evil/", false},
      {"http://[::2]/", false},
      // a loopback address in four decimal parts of 0 to 255, nothing else
      {"http://127.300.0.1:1/", false},
      {"http://127.0.0.256/", false},
      {"http://1270.0.0.1/", false},
      {"http://127.1/", false},
      {"http://127.0.0.1.1/", false},
      {"https://300.0.0.1/", false},
      // never credentials, not even in https
      {"https://user:pw@example.com/", false},
      {"http://127.0.0.1@evil.example/", false},
      {"http://user@127.0.0.1/", false},
      // ports 1 to 65535
      {"http://127.0.0.1:65535/", true},
      {"http://127.0.0.1:0/", false},
      {"http://127.0.0.1:65536/", false},
      {"http://127.0.0.1:/", false},
      {"https://games.example:80x/", false},
      // malformed
      {"https:///nohost", false},
      {"https://games..example/", false},
      {"https://.games.example/", false},
      {"https://games example/", false},
      {"https://games.example/a b", false},
      {"https://games.example\\@evil/", false},
      {"https://[::1/", false},
      {"ftp://127.0.0.1/", false},
      {"games.example", false},
      {"127.0.0.1:16901", false},
      {"", false},
  };
  for (const auto& row : rows) {
    std::string why;
    EXPECT_EQ(IsAllowedWebAddress(row.url, &why), row.allowed) << row.url;
    // A reason must be given exactly when the address is refused. why is declared inside the loop,
    // so no text remains from an earlier row.
    EXPECT_EQ(why.empty(), row.allowed) << row.url << ": " << why;
  }
}

TEST(WebAddress, PartsComeOutLowerCase) {
  auto a = ParseWebAddress("HTTPS://Games.Example:8443/Path");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->scheme, "https");
  EXPECT_EQ(a->host, "games.example");
  EXPECT_EQ(a->port, 8443);
  auto b = ParseWebAddress("http://[::1]/");
  ASSERT_TRUE(b);
  // The host of an IPv6 address keeps its brackets. Port 0 means that none was written, which
  // cannot be mistaken for a usable port because those start at 1.
  EXPECT_EQ(b->host, "[::1]");
  EXPECT_EQ(b->port, 0);
}

TEST(AsciiText, LowerAndPrefixIgnoreOnlyAsciiCase) {
  // The umlaut takes two bytes outside ASCII, and both must come through unchanged.
  EXPECT_EQ(AsciiLower("Content-Type: ÄB"), "content-type: Äb");
  const struct {
    const char* text;
    const char* prefix;
    bool starts;
  } rows[] = {
      {"Multipart/Form-Data; boundary=x", "multipart/", true},
      {"multipart/", "MULTIPART/", true},
      {"multi", "multipart/", false},
      {"text/plain", "multipart/", false},
      {"anything", "", true},
  };
  // The row "multi" is shorter than its prefix and must give false; an empty prefix matches any
  // text.
  for (const auto& row : rows) EXPECT_EQ(StartsWithNoCase(row.text, row.prefix), row.starts) << row.text;
}

}  // namespace
}  // namespace quellor
