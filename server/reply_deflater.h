#pragma once
// Reply bodies as zlib streams (RFC 1950), made by one compressor per thread that is
// reset rather than rebuilt: setting a compressor up costs more than compressing a
// reply of a few hundred bytes.

#include <string>
#include <string_view>

namespace quellor::server {

// The bytes as one complete zlib stream, at the fastest level; empty on failure.
std::string DeflateReply(std::string_view data);

}  // namespace quellor::server
