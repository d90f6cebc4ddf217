#include "server/reply_deflater.h"

#include <zlib.h>

#include <climits>

namespace quellor::server {
namespace {

class TDeflater {
 public:
  // A 4 KiB window and a small hash: replies are a few KiB, and resetting a full-size
  // compressor (clearing its 64 KiB hash) costs more than compressing one.
  TDeflater() { ok_ = deflateInit2(&stream_, Z_BEST_SPEED, Z_DEFLATED, 12, 2, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~TDeflater() {
    if (ok_) deflateEnd(&stream_);
  }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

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
  thread_local TDeflater deflater;
  return deflater.Run(data);
}

}  // namespace quellor::server
