#pragma once
// zlib streams (RFC 1950), the form every reply body travels in; and the same data in
// gzip's framing (RFC 1952), the form browsers take as a Content-Encoding.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quellor::wire {

// Default ceiling of an inflated reply.
inline constexpr std::size_t kDefault_Max_Inflated = 16u * 1024u * 1024u;

enum class Stream_Framing { Zlib, Gzip };

// The bytes as one complete zlib (or gzip) stream.
std::string Deflate(std::string_view data, Stream_Framing framing = Stream_Framing::Zlib);

// The content of one complete zlib stream; nothing when the data is not exactly one
// valid stream (bad header, corrupt data, wrong checksum, truncated, trailing bytes)
// or when its content would exceed max_size bytes.
std::optional<std::string> Inflate(std::string_view data,
                                   std::size_t max_size = kDefault_Max_Inflated,
                                   Stream_Framing framing = Stream_Framing::Zlib);

}  // namespace quellor::wire
