#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "server/image_codec.h"
#include "server/picture_maker.h"

namespace quellor::server {
namespace {

TEST(PictureMaker, FiftyOrMoreDistinctNamedPictures) {
  ASSERT_GE(TPicture_Maker::Count(), 50);
  std::set<std::string> names;
  std::set<size_t> pixels;  // a hash of each picture's pixels
  for (int i = 0; i < TPicture_Maker::Count(); ++i) {
    names.insert(TPicture_Maker::Name(i));
    EXPECT_EQ(TPicture_Maker::IndexOf(TPicture_Maker::Name(i)), i);
    const auto rgb = TPicture_Maker::Render(i).rgb;
    pixels.insert(std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(rgb.data()), rgb.size())));
  }
  EXPECT_EQ(static_cast<int>(names.size()), TPicture_Maker::Count());
  EXPECT_EQ(static_cast<int>(pixels.size()), TPicture_Maker::Count());
  EXPECT_EQ(TPicture_Maker::IndexOf("landscape_99"), -1);
  EXPECT_EQ(TPicture_Maker::Name(TPicture_Maker::Count()), "");
}

TEST(PictureMaker, PngDecodesBackToThePicture) {
  TPicture_Maker maker;
  for (int i : {0, 31}) {
    auto png = maker.Png(i);
    ASSERT_TRUE(png);
    auto image = DecodePicture(*png, 4096);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, TPicture_Maker::kSide);
    EXPECT_EQ(image->rgb, TPicture_Maker::Render(i).rgb);
    EXPECT_EQ(maker.Png(i), png);  // kept
  }
  EXPECT_FALSE(maker.Png(-1));
}

TImage Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  TImage img{w, h, {}};
  for (int i = 0; i < w * h; ++i) img.rgb.insert(img.rgb.end(), {r, g, b});
  return img;
}

TEST(ImageCodec, RefusesWhatIsNotAPictureOrTooLarge) {
  const std::string png = EncodePng(Solid(40, 20, 10, 200, 30));
  ASSERT_FALSE(png.empty());
  EXPECT_TRUE(DecodePicture(png, 40));
  EXPECT_FALSE(DecodePicture(png, 39));
  EXPECT_FALSE(DecodePicture("GIF89a....", 4096));
  EXPECT_FALSE(DecodePicture("", 4096));
  EXPECT_FALSE(DecodePicture(png.substr(0, png.size() / 2), 4096));
  EXPECT_FALSE(DecodePicture(std::string("\xFF\xD8\xFF\xE0 not really a jpeg", 22), 4096));
  std::string damaged = png;
  damaged[png.size() / 2] ^= 0x55;
  EXPECT_FALSE(DecodePicture(damaged, 4096));
}

TEST(ImageCodec, ScaleTakesTheCentreSquare) {
  // Left third red, middle third green, right third blue: the centre square is green.
  TImage img = Solid(300, 100, 0, 0, 0);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 300; ++x) img.At(x, y)[x / 100] = 255;
  const TImage out = ScaleToSquare(img, 128);
  EXPECT_EQ(out.width, 128);
  EXPECT_EQ(out.height, 128);
  const uint8_t* p = out.At(64, 64);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 255);
  EXPECT_EQ(p[2], 0);
  const TImage up = ScaleToSquare(Solid(3, 5, 9, 8, 7), 128);
  EXPECT_EQ(up.At(127, 127)[0], 9);
}

}  // namespace
}  // namespace quellor::server
