// THelper's MD5 digests, computed by OpenSSL.

#include <openssl/evp.h>

#include "base/helper_digest.h"
#include "common/text_utf8.h"

// Hashes bytes with OpenSSL's one-shot MD5 call and writes each byte as two hex digits, high half
// first; a failed call gives an empty string. The text form first reduces its text to ASCII and
// then hands the bytes to this one.
std::string THelper::MD5Hash(std::span<const uint8_t> _bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(_bytes.data(), _bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    return "";
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0f];
  }
  return out;
}

std::string THelper::MD5Hash(std::string_view text) {
  // ASCII bytes; every other character (one code point, or a stray byte) is "?".
  std::string ascii;
  ascii.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    size_t len = 1;
    const char32_t c = quellor::utf8::Decode(text, pos, len);
    // A two-byte "é" becomes a single "?", so texts that differ only in such characters share a
    // digest.
    ascii += c < 0x80 ? static_cast<char>(c) : '?';
    pos += len;
  }
  return MD5Hash(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(ascii.data()), ascii.size()));
}
