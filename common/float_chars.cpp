/*
 * Converts numbers to and from text with two implementations: the printf_chars forms, built on
 * snprintf, strtod and strtof, are compiled in either case, and the outer functions use
 * std::to_chars and std::from_chars where __cpp_lib_to_chars is defined, else those forms. Writers
 * return the end of the text and add no terminating zero.
 */
#include "common/float_chars.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace quellor {
namespace printf_chars {
namespace {

char* Copy(char* first, char* last, const char* text, int length) {
  const int n = std::min(length, static_cast<int>(last - first));
  std::memcpy(first, text, static_cast<size_t>(std::max(n, 0)));
  return first + std::max(n, 0);
}

template <class T>
T Read(const char* text, char** end) {
  // strtof rounds once, straight to float; reading a double and narrowing it would round twice and
  // could miss the nearest float.
  if constexpr (std::is_same_v<T, float>) {
    return std::strtof(text, end);
  } else {
    return std::strtod(text, end);
  }
}

// The fewest %g digits that read back as the same number.
template <class T>
char* Shortest(char* first, char* last, T value, int most) {
  char text[64];
  int length = 0;
  // 0.25 fails to read back from one digit and succeeds with two, which ends the loop. A NaN
  // equals nothing, so it runs every pass and still yields its text.
  for (int digits = 1; digits <= most; ++digits) {
    length = std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    if (Read<T>(text, nullptr) == value) break;
  }
  return Copy(first, last, text, length);
}

// Only what std::from_chars reads: an optional minus, then digits with an optional point
// and exponent, or "inf", "infinity", "nan" in any case.
bool Plain(const std::string& text) {
  // No plus sign or leading space is skipped, so "+1" and " 1" find no digit below and fail,
  // though strtod would take them.
  size_t i = text[0] == '-' ? 1 : 0;
  if (i < text.size() && (text[i] == 'i' || text[i] == 'I' || text[i] == 'n' || text[i] == 'N')) {
    std::string word;
    for (size_t j = i; j < text.size() && j < i + 3; ++j) word += static_cast<char>(std::tolower(static_cast<unsigned char>(text[j])));
    return word == "inf" || word == "nan";
  }
  bool digits = false;
  for (; i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'); ++i)
    digits = digits || text[i] != '.';
  return digits;
}

template <class T>
std::from_chars_result Parse(const char* first, const char* last, T& value) {
  // A hexadecimal form ends at its 'x', as from_chars reads it.
  std::string text(first, last);
  // Without the cut strtod would read "0x1F" as 31; this way it reads 0 and stops where the 'x'
  // was.
  text = text.substr(0, text.find_first_of("xX"));
  if (text.empty() || !Plain(text)) return {first, std::errc::invalid_argument};
  char* end = nullptr;
  // strtod sets errno on failure but never clears it, so an older ERANGE would pass for this
  // call's.
  errno = 0;
  const T read = Read<T>(text.c_str(), &end);
  // The copy starts where the input does, so an offset in it holds for the caller's pointer too.
  const char* stop = first + (end - text.c_str());
  if (errno == ERANGE) return {stop, std::errc::result_out_of_range};
  value = read;
  return {stop, std::errc()};
}

}  // namespace

// 17 digits for a double and 9 for a float are enough to bring back every finite value.
char* ToCharsShortest(char* first, char* last, double value) { return Shortest(first, last, value, 17); }
char* ToCharsShortest(char* first, char* last, float value) { return Shortest(first, last, value, 9); }
char* ToCharsGeneral(char* first, char* last, float value, int precision) {
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
  return Copy(first, last, text, length);
}
std::from_chars_result FromChars(const char* first, const char* last, double& value) {
  return Parse(first, last, value);
}
std::from_chars_result FromChars(const char* first, const char* last, float& value) {
  return Parse(first, last, value);
}

}  // namespace printf_chars

#if defined(__cpp_lib_to_chars)
// Only the end pointer is passed on and the error code for a short buffer is dropped, so callers
// must bring enough room.
char* ToCharsShortest(char* first, char* last, double value) { return std::to_chars(first, last, value).ptr; }
char* ToCharsShortest(char* first, char* last, float value) { return std::to_chars(first, last, value).ptr; }
char* ToCharsGeneral(char* first, char* last, float value, int precision) {
  return std::to_chars(first, last, value, std::chars_format::general, precision).ptr;
}
std::from_chars_result FromChars(const char* first, const char* last, double& value) {
  return std::from_chars(first, last, value);
}
std::from_chars_result FromChars(const char* first, const char* last, float& value) {
  return std::from_chars(first, last, value);
}
#else
char* ToCharsShortest(char* first, char* last, double value) {
  return printf_chars::ToCharsShortest(first, last, value);
}
char* ToCharsShortest(char* first, char* last, float value) {
  return printf_chars::ToCharsShortest(first, last, value);
}
char* ToCharsGeneral(char* first, char* last, float value, int precision) {
  return printf_chars::ToCharsGeneral(first, last, value, precision);
}
std::from_chars_result FromChars(const char* first, const char* last, double& value) {
  return printf_chars::FromChars(first, last, value);
}
std::from_chars_result FromChars(const char* first, const char* last, float& value) {
  return printf_chars::FromChars(first, last, value);
}
#endif

}  // namespace quellor
