#pragma once
// Login keys are kept only as Argon2id hashes (libsodium's encoded form, which
// carries its own salt and parameters). Session tokens are random and stored hashed.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <cstdint>
#include <string>
#include <string_view>

namespace quellor::server {

struct HashSettings {
  // OWASP's Argon2id recommendation: 19 MiB of memory, 2 passes.
  uint64_t ops_limit = 2;
  size_t mem_limit = 19u * 1024u * 1024u;

  // The smallest cost libsodium accepts; for tests only.
  static HashSettings Minimum();
};

class KeyHasher {
 public:
  explicit KeyHasher(HashSettings settings = {});

  // False only when libsodium cannot start (then nothing can be hashed).
  static bool Init();

  // The encoded hash of key, or the empty string when hashing fails.
  std::string Hash(std::string_view key) const;
  // True when key matches the encoded hash.
  bool Verify(std::string_view encoded, std::string_view key) const;
  // Costs the same as a verification that fails; keeps an unknown name from
  // answering faster than a known one.
  // The hash it verifies against is made on first use, not with the hasher: the
  // embedded server starts before the game's first frame.
  void VerifyDummy(std::string_view key) const;
  bool DummyHashMade() const { return dummy_made_.load(std::memory_order_acquire); }

 private:
  HashSettings settings_;
  mutable std::once_flag dummy_once_;
  mutable std::atomic<bool> dummy_made_{false};
  mutable std::string dummy_hash_;
};

// 256 bits from the operating system's generator, base64url without padding.
std::string NewSessionToken();
// A random name of 128 bits, base64url: for stored files such as profile pictures.
std::string NewRandomName();
// BLAKE2b-256 of a token, hex: what the database keeps instead of the token.
std::string TokenDigest(std::string_view token);

}  // namespace quellor::server
