#include "server/reply_deflater.h"

#include <zlib.h>

#include <climits>

namespace quellor::server {
namespace {

class Deflater {
 public:
  // A 4 KiB window and a small hash: replies are a few KiB, and resetting a full-size
  // compressor (clearing its 64 KiB hash) costs more than compressing one.
  explicit Deflater(int level) {
    ok_ = deflateInit2(&stream_, level, Z_DEFLATED, 12, 2, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Deflater() {
    if (ok_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  std::string Run(std::string_view data) {
    if (!ok_ || data.size() > UINT_MAX / 2 || deflateReset(&stream_) != Z_OK) return {};
    std::string out(deflateBound(&stream_, static_cast<uLong>(data.size())), '\0');
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream_.avail_in = static_cast<uInt>(data.size());
    stream_.next_out = reinterpret_cast<Bytef*>(out.data());
    stream_.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) return {};
    out.resize(stream_.total_out);
    return out;
  }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

}  // namespace

std::string DeflateReply(std::string_view data) {
  // A reply of a few segments gains too little from compression to pay its CPU
  // (measured: most of a small command's cost); it goes in stored blocks, which is
  // still one valid zlib stream.
  constexpr size_t kCompress_From = 2048;
  thread_local Deflater stored(Z_NO_COMPRESSION);
  thread_local Deflater fast(Z_BEST_SPEED);
  return (data.size() >= kCompress_From ? fast : stored).Run(data);
}

}  // namespace quellor::server
