#pragma once
// The level pictures, drawn by our own code from their number: landscapes (sky,
// sun or moon, ranges of hills, water) and patterns (stripes, checks, rings, waves,
// dots, plasma), each with its own palette. Encoded once and kept.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/image_codec.h"

namespace quellor::server {

class PictureMaker {
 public:
  static constexpr int kSide = 384;

  static int Count();
  // "landscape_07", "pattern_12": the name the picture is served under, without ".png".
  static std::string Name(int index);
  // The index of a name, or -1.
  static int IndexOf(const std::string& name);
  static Image Render(int index);

  // The PNG of a picture, made on first use.
  std::shared_ptr<const std::string> Png(int index);
  // True once the picture is made (Png answers at once).
  bool Made(int index);

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<const std::string>> cache_ = std::vector<std::shared_ptr<const std::string>>(64);
};

}  // namespace quellor::server
