/*
 * Reads UTF-8 one code point at a time through Decode, on which trimming, folding and counting
 * rest. Each loop passes a position inside the text and advances by the returned length, which is
 * at least 1, so it ends even on malformed bytes. Fold writes its result back through Append.
 */
#include "text_utf8.h"

namespace quellor::utf8 {

char32_t Decode(std::string_view s, size_t pos, size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  // Stays 1 on each early return, so a caller steps over one bad byte and tries again at the next.
  len = 1;
  if (b0 < 0x80) return b0;
  size_t need = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // The lead byte gives the count of following bytes, its own payload bits and the smallest value
  // that needs this length. C3 A9 starts with 3 and ends as 3 * 64 + 41 = 0xE9.
  if ((b0 & 0xE0) == 0xC0) { need = 1; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { need = 2; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { need = 3; cp = b0 & 0x07; min = 0x10000; }
  else return 0xFFFD;
  if (pos + need >= s.size()) return 0xFFFD;
  for (size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Refuses overlong forms (C0 AF would give 0x2F, below 0x80), values past the Unicode range and
  // surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  len = need + 1;
  return cp;
}

bool IsSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view TrimStart(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    size_t len = 0;
    if (!IsSpace(Decode(s, pos, len))) break;
    pos += len;
  }
  return s.substr(pos);
}

std::string_view Trim(std::string_view s) {
  s = TrimStart(s);
  // Walk forwards, remembering where the last non-space character ended.
  size_t pos = 0, end = 0;
  while (pos < s.size()) {
    size_t len = 0;
    const char32_t c = Decode(s, pos, len);
    pos += len;
    // Inner blanks survive because a later non-space moves end past them: for "a b " it goes to 1,
    // then 3, and stays there.
    if (!IsSpace(c)) end = pos;
  }
  return s.substr(0, end);
}

namespace {

char32_t FoldChar(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;  // Latin-1 capitals
  if (c >= 0x100 && c <= 0x17F) {                              // Latin Extended-A
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    // In these two ranges the capitals are odd, so 0x139 becomes 0x13A; in pairs such as 0x100 and
    // 0x101 the capital is even.
    const bool odd_lower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_lower) return (c % 2 == 1) ? c + 1 : c;
    return (c % 2 == 0) ? c + 1 : c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek capitals
  if (c >= 0x410 && c <= 0x42F) return c + 32;               // Cyrillic capitals
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;              // full-width Latin
  return c;
}

}  // namespace

std::string Fold(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) {
    size_t len = 0;
    const char32_t c = Decode(s, pos, len);
    // A real U+FFFD in the text takes three bytes, so a length of 1 marks a malformed byte.
    if (c == 0xFFFD && len == 1 && static_cast<unsigned char>(s[pos]) >= 0x80) {
      out += s[pos];  // keep malformed bytes as they are, so distinct names stay distinct
    } else {
      Append(out, FoldChar(c));
    }
    pos += len;
  }
  return out;
}

void Append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A malformed byte counts as one, and so does a combining mark.
size_t Length(std::string_view s) {
  size_t n = 0, pos = 0;
  while (pos < s.size()) {
    size_t len = 0;
    Decode(s, pos, len);
    pos += len;
    ++n;
  }
  return n;
}

}  // namespace quellor::utf8
