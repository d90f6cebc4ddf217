#pragma once
// zlib streams (RFC 1950), the form every reply body travels in.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quellor::wire {

// Default ceiling of an inflated reply.
inline constexpr std::size_t kDefault_Max_Inflated = 16u * 1024u * 1024u;

// The bytes as one complete zlib stream.
std::string Deflate(std::string_view data);

// The content of one complete zlib stream; nothing when the data is not exactly one
// valid stream (bad header, corrupt data, wrong checksum, truncated, trailing bytes)
// or when its content would exceed max_size bytes.
std::optional<std::string> Inflate(std::string_view data,
                                   std::size_t max_size = kDefault_Max_Inflated);

}  // namespace quellor::wire
