/*
 * Compresses and expands whole in-memory buffers with zlib, in zlib or gzip framing. Each call
 * sets up its own z_stream, runs it and ends it, so nothing is kept between calls. Deflate makes
 * one pass into a buffer sized beforehand and reports failure as an empty string. Inflate grows
 * its output chunk by chunk under a size limit.
 */
#include "net/wire/zlib_stream.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace quellor::wire {

namespace {

Bytef* In_Bytes(std::string_view data) {
  // zlib's API is not const-correct; it never writes through next_in.
  return reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
}

// zlib's window bits, plus 16 for gzip's header and trailer in place of zlib's.
int Window_Bits(Stream_Framing framing) { return framing == Stream_Framing::Gzip ? 15 + 16 : 15; }

}  // namespace

std::string Deflate(std::string_view data, Stream_Framing framing) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, Window_Bits(framing), 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return {};
  std::string out;
  // The bound depends on the settings given to deflateInit2, so it is asked for only after that
  // call. It covers the worst case, which lets a single deflate with Z_FINISH complete.
  out.resize(deflateBound(&stream, static_cast<uLong>(data.size())));
  stream.next_in = In_Bytes(data);
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return {};
  return out;
}

std::optional<std::string> Inflate(std::string_view data, std::size_t max_size, Stream_Framing framing) {
  if (data.size() > UINT_MAX) return std::nullopt;
  z_stream stream{};
  if (inflateInit2(&stream, Window_Bits(framing)) != Z_OK) return std::nullopt;
  stream.next_in = In_Bytes(data);
  stream.avail_in = static_cast<uInt>(data.size());

  std::string out;
  char chunk[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    const std::size_t produced = sizeof chunk - stream.avail_out;
    // Checked before appending, so out never grows past max_size.
    if (out.size() + produced > max_size) {
      status = Z_MEM_ERROR;
      break;
    }
    out.append(chunk, produced);
    // No progress with input left means the stream is cut short.
    if (status == Z_OK && produced == 0 && stream.avail_in == 0) {
      status = Z_BUF_ERROR;
    }
  }
  // Input left over after the stream's end counts as failure too.
  const bool complete = status == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  if (!complete) return std::nullopt;
  return out;
}

}  // namespace quellor::wire
