/*
 * Checks the picture type and the SDL codec by encoding generated gradients, decoding them again
 * and comparing the pixels. DecodePicture takes a limit on the number of pixels, and oversized,
 * foreign and cut-off data must come back as an error. The last test uses a harness instead,
 * because it loads sprites from the test assets.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/image_codec.h"
#include "engine/resource_store.h"
#include "engine/sdl/sdl_image_codec.h"
#include "test_assets.h"

namespace {

using engine::Color;
using engine::Picture;

// The span only points into the vector, which must outlive its use.
std::span<const uint8_t> Bytes(const std::vector<uint8_t>& v) { return {v.data(), v.size()}; }

// Red grows with x and green with y, so swapped or mirrored axes would show up. Both sides need at
// least 2 pixels, as the divisors are w - 1 and h - 1.
Picture Gradient(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.SetPixel(x, y, Color{x / float(w - 1), y / float(h - 1), 0.5f, 1});
  return p;
}

TEST(Pictures, PngRoundTripIsExact) {
  engine::sdl::SdlImageCodec codec;
  Picture p = Gradient(17, 9);
  // The gradient is fully opaque, so this half-transparent pixel is what brings alpha into the
  // comparison.
  p.SetPixel(3, 4, Color{1, 0, 0, 0.5f});
  auto png = codec.EncodePng(p);
  ASSERT_TRUE(png);
  int w = 0, h = 0;
  ASSERT_TRUE(engine::ReadPictureSize(Bytes(*png), w, h));
  EXPECT_EQ(w, 17);
  EXPECT_EQ(h, 9);
  std::string error;
  auto back = engine::DecodePicture(codec, Bytes(*png), 1000, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->Rgba(), p.Rgba());
}

TEST(Pictures, JpegRoundTripIsCloseAndQualityMatters) {
  engine::sdl::SdlImageCodec codec;
  Picture p = Gradient(64, 32);
  auto high = codec.EncodeJpeg(p, 95);
  auto low = codec.EncodeJpeg(p, 10);
  ASSERT_TRUE(high && low);
  EXPECT_LT(low->size(), high->size());
  int w = 0, h = 0;
  ASSERT_TRUE(engine::ReadPictureSize(Bytes(*high), w, h));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  std::string error;
  auto back = engine::DecodePicture(codec, Bytes(*high), 1 << 20, error);
  ASSERT_TRUE(back) << error;
  // JPEG is lossy, so a pixel is compared within a tolerance instead of all bytes exactly.
  Color a = back->Pixel(40, 20), b = p.Pixel(40, 20);
  EXPECT_NEAR(a.r, b.r, 0.05f);
  EXPECT_NEAR(a.g, b.g, 0.05f);
}

TEST(Pictures, TooLargeOrForeignDataIsRefusedBeforeDecoding) {
  engine::sdl::SdlImageCodec codec;
  auto png = codec.EncodePng(Gradient(100, 50));
  std::string error;
  // The picture has 100 * 50 = 5000 pixels: a limit of 4999 refuses it and 5000 lets it through,
  // so the limit is inclusive.
  EXPECT_FALSE(engine::DecodePicture(codec, Bytes(*png), 4999, error));
  EXPECT_NE(error.find("too large"), std::string::npos);
  EXPECT_TRUE(engine::DecodePicture(codec, Bytes(*png), 5000, error));
  // A header claiming 100000 x 100000 pixels is refused without decoding anything.
  std::vector<uint8_t> bomb(png->begin(), png->end());
  // A PNG stores its width at byte 16 and its height at byte 20, both with the high byte first;
  // 0x000186A0 is 100000.
  bomb[16] = 0; bomb[17] = 1; bomb[18] = 0x86; bomb[19] = 0xA0;
  bomb[20] = 0; bomb[21] = 1; bomb[22] = 0x86; bomb[23] = 0xA0;
  EXPECT_FALSE(engine::DecodePicture(codec, Bytes(bomb), 1 << 24, error));
  EXPECT_NE(error.find("too large"), std::string::npos);
  std::vector<uint8_t> text{'h', 'e', 'l', 'l', 'o'};
  EXPECT_FALSE(engine::DecodePicture(codec, Bytes(text), 1 << 24, error));
  // The first 40 bytes still hold the complete size header, so the size can be read and it is the
  // missing pixel data that makes this fail.
  auto truncated = std::vector<uint8_t>(png->begin(), png->begin() + 40);
  EXPECT_FALSE(engine::DecodePicture(codec, Bytes(truncated), 1 << 24, error));
}

TEST(Pictures, BilinearSamplingAndScaling) {
  Picture p(2, 1);
  p.SetPixel(0, 0, Color{0, 0, 0, 1});
  p.SetPixel(1, 0, Color{1, 1, 1, 1});
  // Coordinates run from 0 to 1 over the whole width, which puts the centres of two pixels at 0.25
  // and 0.75.
  EXPECT_FLOAT_EQ(p.Sample(0.25f, 0.5f).r, 0);   // the first pixel's centre
  EXPECT_FLOAT_EQ(p.Sample(0.5f, 0.5f).r, 0.5f);  // half way between the centres
  EXPECT_FLOAT_EQ(p.Sample(0.75f, 0.5f).r, 1);
  EXPECT_FLOAT_EQ(p.Sample(-3, 7).r, 0);          // clamped
  Picture s = Gradient(10, 10).Scaled(100, 100);
  EXPECT_EQ(s.Width(), 100);
  EXPECT_EQ(s.Height(), 100);
  EXPECT_NEAR(s.Pixel(0, 0).r, 0, 0.01f);
  EXPECT_NEAR(s.Pixel(99, 0).r, 1, 0.01f);
  EXPECT_NEAR(s.Pixel(50, 0).r, 0.5f, 0.03f);
  // A target width of zero gives an empty picture.
  EXPECT_EQ(Picture(3, 3).Scaled(0, 5).Width(), 0);
}

TEST(Pictures, SpritesFromResourcesHaveACentrePivot) {
  engine::Harness h(TestAssetsOptions());
  auto sprite = engine::Resources().LoadSprite("Sprites/Checker");
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->width, 2);
  EXPECT_EQ(sprite->pivot, (engine::Vec2{0.5f, 0.5f}));
  EXPECT_EQ(sprite->picture->Pixel(0, 0), (Color{1, 0, 0, 1}));
  EXPECT_EQ(engine::Resources().LoadSprite("Sprites/Checker"), sprite);  // loaded once
  EXPECT_FALSE(engine::Resources().LoadSprite("flags/xx"));
}

}  // namespace
