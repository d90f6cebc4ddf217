/*
 * Checks the hashing of keys with Argon2id and the making of session tokens. Most hasher tests use
 * HashSettings::Minimum() and one uses the real cost, whose values it pins. Verify has to answer
 * false, not fail, for an empty or garbled hash.
 */
#include "server/key_hasher.h"

#include <gtest/gtest.h>

#include <set>

namespace quellor::server {
namespace {

TEST(KeyHasher, VerifiesOnlyTheKeyItHashed) {
  KeyHasher hasher(HashSettings::Minimum());
  const std::string hash = hasher.Hash("123456");
  ASSERT_FALSE(hash.empty());
  EXPECT_EQ(hash.find("123456"), std::string::npos);
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(hasher.Verify(hash, "123456"));
  EXPECT_FALSE(hasher.Verify(hash, "1234567"));
  EXPECT_FALSE(hasher.Verify(hash, ""));
  EXPECT_FALSE(hasher.Verify("", "123456"));
  EXPECT_FALSE(hasher.Verify("$argon2id$garbage", "123456"));
  EXPECT_NE(hasher.Hash("123456"), hash);  // salted
}

TEST(KeyHasher, RealParametersAreOwasps) {
  const HashSettings real;
  EXPECT_EQ(real.ops_limit, 2u);
  EXPECT_EQ(real.mem_limit, 19u * 1024u * 1024u);
  KeyHasher hasher(real);
  const std::string hash = hasher.Hash("99887766");
  // The hash text gives memory in KiB while mem_limit is in bytes: 19 * 1024 * 1024 bytes are
  // 19456 KiB.
  EXPECT_NE(hash.find("m=19456,t=2"), std::string::npos) << hash;
  EXPECT_TRUE(hasher.Verify(hash, "99887766"));
}

TEST(KeyHasher, TheDummyHashIsMadeOnFirstUseNotAtStart) {
  const KeyHasher hasher(HashSettings::Minimum());
  EXPECT_FALSE(hasher.DummyHashMade());  // a server starting costs no hashing
  hasher.VerifyDummy("123456");
  EXPECT_TRUE(hasher.DummyHashMade());
}

TEST(SessionToken, Has256RandomBitsInBase64Url) {
  std::set<std::string> tokens;
  for (int i = 0; i < 100; ++i) {
    const std::string t = NewSessionToken();
    // Base64 carries 6 bits a character, so 256 bits need 42.67 characters, rounded up to 43.
    ASSERT_EQ(t.size(), 43u);  // 32 bytes without padding
    ASSERT_EQ(t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    tokens.insert(t);
  }
  EXPECT_EQ(tokens.size(), 100u);
  EXPECT_EQ(TokenDigest("abc"), TokenDigest("abc"));
  EXPECT_NE(TokenDigest("abc"), TokenDigest("abd"));
  EXPECT_EQ(TokenDigest("abc").size(), 64u);
}

}  // namespace
}  // namespace quellor::server
