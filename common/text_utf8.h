#pragma once
// The few UTF-8 text operations the INI format needs, independent of the C locale.

#include <cstddef>
#include <string>
#include <string_view>

namespace quellor::utf8 {

// Decodes the code point at text[pos]; sets len to the bytes it takes. A byte that
// does not start a well-formed sequence decodes as U+FFFD with len 1.
char32_t Decode(std::string_view text, size_t pos, size_t& len);

// Unicode White_Space: tabs, line breaks, blanks, no-break spaces, the ideographic space.
bool IsSpace(char32_t c);

std::string_view Trim(std::string_view text);
std::string_view TrimStart(std::string_view text);

// Simple case folding for ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic and
// full-width Latin letters; every other character is kept as it is.
std::string Fold(std::string_view text);

// Appends c encoded as UTF-8.
void Append(std::string& out, char32_t c);

// Number of code points.
size_t Length(std::string_view text);

}  // namespace quellor::utf8
