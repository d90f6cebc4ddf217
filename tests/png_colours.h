// The distinct colours of a PNG file, sampled: a blank or failed frame has one or none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/resource_store.h"
#include "engine/sdl/sdl_image_codec.h"

namespace quellor::test {

inline size_t PngColours(const std::filesystem::path& png) {
  auto bytes = engine::ResourceStore::ReadFile(png);
  if (!bytes) return 0;
  engine::sdl::SdlImageCodec codec;
  std::string error;
  std::vector<uint8_t> data(bytes->begin(), bytes->end());
  auto picture = codec.Decode(data, error);
  if (!picture) return 0;
  std::set<uint32_t> seen;
  const auto& px = picture->Rgba();
  for (size_t i = 0; i + 3 < px.size(); i += 4 * 7)
    seen.insert(uint32_t{px[i]} << 16 | uint32_t{px[i + 1]} << 8 | px[i + 2]);
  return seen.size();
}

}  // namespace quellor::test
