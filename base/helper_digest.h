#pragma once
// THelper's MD5 digests (cache names of pictures).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace THelper {

// MD5 (RFC 1321) as 32 lower-case hex digits. The text form digests the text as
// ASCII, each character outside ASCII counting as "?".
std::string MD5Hash(std::string_view text);
std::string MD5Hash(std::span<const uint8_t> _bytes);

}  // namespace THelper
