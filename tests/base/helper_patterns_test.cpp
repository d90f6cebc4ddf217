// MD5 digests and the e-mail and web address tests.

#include <gtest/gtest.h>

#include <vector>

#include "base/helper.h"

namespace {

// One row of the digest table: UTF-8 input and its MD5 as 32 lower-case hex digits.
struct DigestCase {
  const char* text;
  const char* md5;
};

// The text overload replaces characters outside ASCII before hashing, so the two-byte "\xc3\xa9"
// gives the digest of a single "?".
TEST(MD5Hash, TextDigestsItsAsciiForm) {
  const std::vector<DigestCase> cases = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"https://example.com/p.png", "f73b1db24fa92ea4aacd0ddd1db79733"},
      // Each character outside ASCII counts as one "?".
      {"\xc3\xa9", "d1457b72c3fb323a2671125aef3eab5d"},
      {"\xe6\x97\xa5\xe6\x9c\xac", "ea03fcb8c47822bce772cf6c07d0ebbb"},
      {"https://example.com/p.png\xf0\x9f\x98\x80", "1a11223d272b6ae025ea2ffcea89f697"},
  };
  // The explicit string_view picks the text overload; the span overload hashes the same bytes
  // differently.
  for (const auto& c : cases) EXPECT_EQ(THelper::MD5Hash(std::string_view(c.text)), c.md5) << c.text;
}

// The span overload does no replacing: 0xc3 0xa9 is hashed as two bytes, so the digest differs
// from the text case above.
TEST(MD5Hash, BytesAreDigestedRaw) {
  const std::vector<uint8_t> bytes = {0xc3, 0xa9};
  EXPECT_EQ(THelper::MD5Hash(std::span<const uint8_t>(bytes)), "66ddcd97cfdeabb2f6fb8a999b4bc76f");
  // An empty span is valid input and gives the same digest as empty text.
  EXPECT_EQ(THelper::MD5Hash(std::span<const uint8_t>()), "d41d8cd98f00b204e9800998ecf8427e");
}

struct MatchCase {
  const char* text;
  bool matches;
};

// One stray character anywhere fails the match, even a trailing line feed. A last part of four
// letters such as "info" passes, while one letter or six do not, and a numeric host may leave its
// bracket open.
TEST(IsEmail, WholeTextMustBeAnAddress) {
  const std::vector<MatchCase> cases = {
      {"john.smith@example.tw", true},
      {"a_b-c@mail.example.com", true},
      {"user@example.info", true},
      {"user@[192.168.0.1]", true},
      {"user@[192.168.0.1", true},
      {"user@123.45.67.89", true},
      {"user@example.museum", false},
      {"john smith@example.com", false},
      {"user@example.c", false},
      {"user@example", false},
      {"@example.com", false},
      {"user@@example.com", false},
      {"user@exa_mple.com", false},
      {"\xe7\x94\xa8\xe6\x88\xb7@example.com", false},
      {"user@example.com\n", false},
      {" user@example.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(THelper::IsEmail(c.text), c.matches) << c.text;
}

// Unlike IsEmail this searches inside the text, so words around the address do no harm. The host
// needs a dot, which is why "localhost" fails.
TEST(IsUrl, AnAddressAnywhereInTheText) {
  const std::vector<MatchCase> cases = {
      {"https://example.com", true},
      {"http://a.b", true},
      {"see https://cdn.example.com/img/p 1.png?x=1&y=%20 here", true},
      {"https://\xe4\xbe\x8b\xe5\xad\x90.\xe6\xb5\x8b\xe8\xaf\x95/\xe8\xb7\xaf", true},
      {"http://my-host.example_1.org", true},
      {"http://localhost/x", false},
      {"ftp://example.com", false},
      {"https//example.com", false},
      {"Pa_00.png", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(THelper::IsUrl(c.text), c.matches) << c.text;
}

// The byte 0xff never occurs in valid UTF-8. The hex escapes end where they should because the
// next letters, m and r, are not hex digits.
TEST(IsUrl, InvalidUtf8DoesNotMatchOrCrash) {
  EXPECT_FALSE(THelper::IsUrl("https://exa\xffmple.com"));
  EXPECT_FALSE(THelper::IsEmail("us\xffr@example.com"));
}

}  // namespace
