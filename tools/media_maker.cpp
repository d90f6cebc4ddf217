// Makes the generated media the game loads as resources: short sound clips (WAV) and
// simple pictures (PNG), written under the folder given on the command line.
//
//   quellor-media OUT_DIR      writes OUT_DIR/Sound/Click.wav, OUT_DIR/Gallery/Tile.png ...

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "engine/picture.h"
#include "engine/sdl/sdl_image_codec.h"

namespace {

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// 16-bit mono PCM WAV.
std::vector<uint8_t> Wav(const std::vector<int16_t>& samples, uint32_t rate) {
  std::vector<uint8_t> out;
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  tag("RIFF");
  PutLe(out, 36 + data_bytes, 4);
  tag("WAVE");
  tag("fmt ");
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);  // PCM
  PutLe(out, 1, 2);  // mono
  PutLe(out, rate, 4);
  PutLe(out, rate * 2, 4);
  PutLe(out, 2, 2);
  PutLe(out, 16, 2);
  tag("data");
  PutLe(out, data_bytes, 4);
  for (int16_t s : samples) PutLe(out, static_cast<uint16_t>(s), 2);
  return out;
}

// A soft two-tone blip: a sine glide from f0 to f1 with a quick attack and decay.
std::vector<int16_t> Blip(float seconds, float f0, float f1, uint32_t rate) {
  std::vector<int16_t> samples(static_cast<size_t>(seconds * rate));
  double phase = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    float t = static_cast<float>(i) / rate, p = t / seconds;
    float freq = f0 + (f1 - f0) * p;
    phase += 2 * std::numbers::pi * freq / rate;
    float envelope = std::min(1.0f, t / 0.005f) * std::pow(1 - p, 2.0f);
    samples[i] = static_cast<int16_t>(std::sin(phase) * envelope * 0.5f * 32767);
  }
  return samples;
}

// A rounded light tile with a vertical gradient and a bright rim; images tint it.
engine::Picture Tile(int size, engine::Color top, engine::Color bottom) {
  engine::Picture picture(size, size);
  float radius = size * 0.18f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float cx = std::clamp(x + 0.5f, radius, size - radius), cy = std::clamp(y + 0.5f, radius, size - radius);
      float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      float coverage = std::clamp(radius - d + 0.5f, 0.0f, 1.0f);
      engine::Color c = engine::Lerp(top, bottom, static_cast<float>(y) / size);
      if (d > radius - 3) c = engine::Lerp(c, engine::Color::White(), 0.35f);
      c.a = coverage;
      picture.SetPixel(x, y, c);
    }
  return picture;
}

bool Write(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::fprintf(stderr, "quellor-media: cannot write %s\n", file.string().c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quellor-media OUT_DIR\n");
    return 2;
  }
  std::filesystem::path out = argv[1];
  constexpr uint32_t kRate = 22050;
  bool ok = Write(out / "Sound/Click.wav", Wav(Blip(0.12f, 880, 1320, kRate), kRate));
  engine::sdl::SdlImageCodec codec;
  auto png = codec.EncodePng(Tile(128, {1, 1, 1, 1}, {0.72f, 0.74f, 0.8f, 1}));
  ok = png && Write(out / "Gallery/Tile.png", *png) && ok;
  return ok ? 0 : 1;
}
