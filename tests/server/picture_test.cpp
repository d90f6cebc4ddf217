#include <gtest/gtest.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>

#include <set>
#include <string_view>

#include "server/image_codec.h"
#include "server/picture_maker.h"

namespace quellor::server {
namespace {

TEST(PictureMaker, FiftyOrMoreDistinctNamedPictures) {
  ASSERT_GE(PictureMaker::Count(), 50);
  std::set<std::string> names;
  std::set<size_t> pixels;  // a hash of each picture's pixels
  for (int i = 0; i < PictureMaker::Count(); ++i) {
    names.insert(PictureMaker::Name(i));
    EXPECT_EQ(PictureMaker::IndexOf(PictureMaker::Name(i)), i);
    const auto rgb = PictureMaker::Render(i).rgb;
    pixels.insert(std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(rgb.data()), rgb.size())));
  }
  EXPECT_EQ(static_cast<int>(names.size()), PictureMaker::Count());
  EXPECT_EQ(static_cast<int>(pixels.size()), PictureMaker::Count());
  EXPECT_EQ(PictureMaker::IndexOf("landscape_99"), -1);
  EXPECT_EQ(PictureMaker::Name(PictureMaker::Count()), "");
}

TEST(PictureMaker, PngDecodesBackToThePicture) {
  PictureMaker maker;
  for (int i : {0, 31}) {
    auto png = maker.Png(i);
    ASSERT_TRUE(png);
    auto image = DecodePicture(*png, 4096);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, PictureMaker::kSide);
    EXPECT_EQ(image->rgb, PictureMaker::Render(i).rgb);
    EXPECT_EQ(maker.Png(i), png);  // kept
  }
  EXPECT_FALSE(maker.Png(-1));
}

Image Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  Image img{w, h, {}};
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

// A JPEG of the picture through libjpeg itself, progressive (about ten scans) or not.
std::string Jpeg(const Image& image, bool progressive) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  for (int y = 0; y < image.height; ++y) {
    JSAMPROW row = const_cast<JSAMPROW>(image.At(0, y));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string bytes(reinterpret_cast<char*>(out), size);
  std::free(out);
  return bytes;
}

// A progressive grey JPEG of side x side whose body is `scans` empty DC scans: each
// costs a pass over the whole picture, and the file stays a few bytes per scan.
std::string EmptyScansJpeg(int side, int scans) {
  std::string j = "\xFF\xD8";
  j += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');  // one quantisation table
  j += std::string("\xFF\xC2\x00\x0B\x08", 5);                            // progressive frame
  j += {static_cast<char>(side >> 8), static_cast<char>(side & 0xFF), static_cast<char>(side >> 8),
        static_cast<char>(side & 0xFF)};
  j += std::string("\x01\x01\x11\x00", 4);
  j += std::string("\xFF\xC4\x00\x14\x00\x01", 6) + std::string(15, '\0') + std::string(1, '\0');  // one DC code
  for (int i = 0; i < scans; ++i) j += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x00\x00", 10);
  return j + "\xFF\xD9";
}

TEST(ImageCodec, JpegWorkIsBounded) {
  Image picture = Solid(64, 48, 0, 0, 0);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) picture.At(x, y)[0] = static_cast<uint8_t>(x * 4);
  for (bool progressive : {false, true}) {
    const auto decoded = DecodePicture(Jpeg(picture, progressive), 4096);
    ASSERT_TRUE(decoded) << progressive;
    EXPECT_EQ(decoded->width, 64);
    EXPECT_NEAR(decoded->At(40, 10)[0], 160, 8);
  }
  // Few scans decode (as grey); thousands in a small file are refused.
  EXPECT_TRUE(DecodePicture(EmptyScansJpeg(64, 5), 4096));
  const std::string flood = EmptyScansJpeg(4096, 300);
  EXPECT_LT(flood.size(), 4000u);
  EXPECT_FALSE(DecodePicture(flood, 4096));
  // A decode still running when its budget is spent is refused as well.
  EXPECT_FALSE(DecodePicture(Jpeg(picture, true), 4096, std::chrono::milliseconds(-1)));
}

TEST(ImageCodec, ScaleTakesTheCentreSquare) {
  // Left third red, middle third green, right third blue: the centre square is green.
  Image img = Solid(300, 100, 0, 0, 0);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 300; ++x) img.At(x, y)[x / 100] = 255;
  const Image out = ScaleToSquare(img, 128);
  EXPECT_EQ(out.width, 128);
  EXPECT_EQ(out.height, 128);
  const uint8_t* p = out.At(64, 64);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 255);
  EXPECT_EQ(p[2], 0);
  const Image up = ScaleToSquare(Solid(3, 5, 9, 8, 7), 128);
  EXPECT_EQ(up.At(127, 127)[0], 9);
}

}  // namespace
}  // namespace quellor::server
