#pragma once
// ASCII-only helpers for protocol text (schemes, host names, header values, escapes),
// where the C locale must not change the answer.

#include <string>
#include <string_view>

namespace quellor {

// A copy with A-Z turned into a-z; every other byte kept.
std::string AsciiLower(std::string_view text);

// Whether text starts with prefix, A-Z and a-z compared as equal.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// The value of a hexadecimal digit, either case; -1 for any other byte.
int HexValue(char c);

// Without the spaces and tabs at either end (a header value's optional white space).
std::string_view TrimBlanks(std::string_view text);

}  // namespace quellor
