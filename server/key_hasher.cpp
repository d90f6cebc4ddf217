/*
 * Wraps libsodium for login keys, session tokens and random names. Keys get a slow, salted
 * Argon2id hash that only Verify can match; tokens get a fast, unsalted digest, so the same token
 * gives the same text and can be looked up. libsodium must be started first, which the constructor
 * and both generators see to.
 */
#include "server/key_hasher.h"

#include <sodium.h>

#include <vector>

namespace quellor::server {
namespace {

std::string Base64Url(const unsigned char* bytes, size_t n) {
  // The length includes the closing zero: 32 bytes need 43 characters plus one.
  std::vector<char> out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_URLSAFE_NO_PADDING));
  sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return std::string(out.data());
}

std::string RandomBase64Url(size_t n) {
  std::vector<unsigned char> bytes(n);
  randombytes_buf(bytes.data(), bytes.size());
  std::string text = Base64Url(bytes.data(), bytes.size());
  sodium_memzero(bytes.data(), bytes.size());
  return text;
}

}  // namespace

HashSettings HashSettings::Minimum() {
  return {crypto_pwhash_argon2id_OPSLIMIT_MIN, crypto_pwhash_argon2id_MEMLIMIT_MIN};
}

// sodium_init returns 1 when already started, so repeated calls succeed.
bool KeyHasher::Init() { return sodium_init() >= 0; }

KeyHasher::KeyHasher(HashSettings settings) : settings_(settings) { Init(); }

std::string KeyHasher::Hash(std::string_view key) const {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, key.data(), key.size(), settings_.ops_limit, settings_.mem_limit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    return {};
  return std::string(out);
}

bool KeyHasher::Verify(std::string_view encoded, std::string_view key) const {
  // A longer text cannot be a libsodium hash, whose limit counts the closing zero.
  if (encoded.empty() || encoded.size() >= crypto_pwhash_STRBYTES) return false;
  const std::string text(encoded);
  return crypto_pwhash_str_verify(text.c_str(), key.data(), key.size()) == 0;
}

void KeyHasher::VerifyDummy(std::string_view key) const {
  // Concurrent first callers wait here; afterwards dummy_hash_ stays unchanged and is read without
  // a lock.
  std::call_once(dummy_once_, [this] {
    dummy_hash_ = Hash("not a key of anyone");
    dummy_made_.store(true, std::memory_order_release);
  });
  (void)Verify(dummy_hash_, key);
}

std::string NewSessionToken() {
  KeyHasher::Init();
  return RandomBase64Url(32);
}

std::string NewRandomName() {
  KeyHasher::Init();
  return RandomBase64Url(16);
}

std::string TokenDigest(std::string_view token) {
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex);
}

}  // namespace quellor::server
