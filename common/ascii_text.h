#pragma once
// ASCII-only case handling for protocol text (schemes, host names, header values),
// where the C locale must not change the answer.

#include <string>
#include <string_view>

namespace quellor {

// A copy with A-Z turned into a-z; every other byte kept.
std::string AsciiLower(std::string_view text);

// Whether text starts with prefix, A-Z and a-z compared as equal.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace quellor
