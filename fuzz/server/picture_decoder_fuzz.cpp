// Any bytes as an uploaded profile picture: the decoder accepts or refuses, never
// crashes, keeps to the size it was given, and never takes long. An input that decodes
// for longer than the decoder's budget and some slack is reported and stops the run
// (libFuzzer's -report_slow_units lists the slowest ones as well).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "server/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int kMax_Side = 4096;
  constexpr auto kBudget = std::chrono::milliseconds(500);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto start = std::chrono::steady_clock::now();
  const auto image = quellor::server::DecodePicture(bytes, kMax_Side, kBudget);
  const auto took = std::chrono::steady_clock::now() - start;
  if (took > kBudget * 4) {
    std::fprintf(stderr, "slow input: %lld ms for %zu bytes\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()), size);
    std::abort();
  }
  if (!image) return 0;
  if (image->width < 1 || image->height < 1 || image->width > kMax_Side || image->height > kMax_Side ||
      image->rgb.size() != static_cast<size_t>(image->width) * image->height * 3)
    std::abort();
  return 0;
}
