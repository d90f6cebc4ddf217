#pragma once
// Ogg Vorbis files of stereo float samples, written and read with libvorbis.

#include <filesystem>
#include <vector>

namespace media {

struct StereoSound {
  int rate = 44100;
  std::vector<float> left, right;
};

// quality: libvorbis' VBR quality, -0.1 .. 1.
bool WriteOggVorbis(const StereoSound& sound, const std::filesystem::path& file, float quality);
bool ReadOggVorbis(const std::filesystem::path& file, StereoSound& out);

}  // namespace media
