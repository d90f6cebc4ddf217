/*
 * Lower-cases text and tests prefixes through one shared byte mapping, so both agree on which
 * letters match.
 */
#include "common/ascii_text.h"

namespace quellor {
namespace {

char LowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerByte(c);
  return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // Keeps text[i] in range below; an empty prefix matches any text.
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (LowerByte(text[i]) != LowerByte(prefix[i])) return false;
  return true;
}

}  // namespace quellor
