/*
 * Turns uploaded bytes into RGB pixels and pixels into PNG bytes, using libpng and libjpeg.
 * DecodePicture picks a decoder from the leading bytes; each decoder checks the dimensions before
 * it sizes the pixel buffer, and both give the same three bytes per pixel. Both libraries report a
 * fatal error through a callback that must not return, so the callbacks here jump back to a setjmp
 * in the calling function, which frees the library's state and returns nothing. ScaleToSquare
 * works on Image alone and needs neither library.
 */
#include "server/image_codec.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace quellor::server {
namespace {

// A cursor over the caller's bytes. It holds a view, so those bytes must outlive the decoding.
struct PngReader {
  std::string_view bytes;
  size_t pos = 0;
};

// libpng expects exactly n bytes and takes no short count, so running out has to end in png_error,
// which does not return.
void PngRead(png_structp png, png_bytep out, png_size_t n) {
  auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
  if (reader->pos + n > reader->bytes.size()) png_error(png, "truncated");
  std::memcpy(out, reader->bytes.data() + reader->pos, n);
  reader->pos += n;
}

void PngQuiet(png_structp, png_const_charp) {}

// libpng requires that an error callback not return; this lands in the setjmp of DecodePng or
// EncodePng.
void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

std::optional<Image> DecodePng(std::string_view bytes, int max_side) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::nullopt;
  }
  // Everything a jump may leave behind lives on the heap, owned through a pointer
  // that does not change after setjmp.
  struct Context {
    PngReader reader;
    Image image;
    std::vector<png_bytep> rows;
  };
  const auto ctx = std::make_unique<Context>();
  ctx->reader = {bytes, 0};
  // Reached a second time, with 1, when PngFail jumps. The return then releases the pixels and row
  // pointers through ctx.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  png_set_read_fn(png, &ctx->reader, PngRead);
  // Set before png_read_info, so that libpng itself refuses an oversized header while parsing it.
  png_set_user_limits(png, static_cast<png_uint_32>(max_side), static_cast<png_uint_32>(max_side));
  png_set_chunk_cache_max(png, 128);                // ancillary chunks kept, at most
  png_set_chunk_malloc_max(png, 1024 * 1024);       // bytes of one chunk
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  // Bounds the allocation below: with max_side 1000 the pixels take at most 3,000,000 bytes.
  if (w == 0 || h == 0 || w > static_cast<png_uint_32>(max_side) || h > static_cast<png_uint_32>(max_side))
    png_error(png, "size");
  // These conversions bring palette, grey, 16-bit and transparent pictures to 8-bit RGB. Alpha is
  // dropped, not blended, so a transparent pixel shows its stored colour.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  // Must come before png_read_update_info, which settles the row layout that png_read_image fills.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The row pointers lie w * 3 bytes apart. At width 100 that is 300 bytes; a four-channel row of
  // 400 would run into the next row, and the last one past the buffer.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 3) png_error(png, "layout");
  ctx->image.width = static_cast<int>(w);
  ctx->image.height = static_cast<int>(h);
  ctx->image.rgb.resize(static_cast<size_t>(w) * h * 3);
  ctx->rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) ctx->rows[y] = ctx->image.rgb.data() + static_cast<size_t>(y) * w * 3;
  png_read_image(png, ctx->rows.data());
  // Reads on to the end chunk, so a file cut off after its pixels is refused too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return std::move(ctx->image);
}

// mgr must stay the first member: libjpeg hands back a pointer to it, which JpegFail casts to the
// whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which would exit the process.
void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr, int) {}

// A progressive JPEG may hold any number of scans, each a pass over the whole
// picture: thousands of empty ones in a small file cost minutes. Real encoders write
// about ten; more than kMax_Jpeg_Scans, or decoding past the work's deadline, and the
// picture is refused like any unusable one.
constexpr int kMax_Jpeg_Scans = 100;

// As in JpegError, mgr comes first because JpegProgress casts from it.
struct JpegMonitor {
  jpeg_progress_mgr mgr;
  std::chrono::steady_clock::time_point deadline;
};

// libjpeg calls this repeatedly while it decodes, which lets a long picture be stopped midway.
// Scans count from 1, so the 100th still passes and the 101st fails.
void JpegProgress(j_common_ptr info) {
  const auto* progress = reinterpret_cast<const JpegMonitor*>(info->progress);
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMax_Jpeg_Scans || std::chrono::steady_clock::now() > progress->deadline)
    JpegFail(info);
}

std::optional<Image> DecodeJpeg(std::string_view bytes, int max_side, std::chrono::milliseconds budget) {
  jpeg_decompress_struct info;
  JpegError error;
  // The handlers go in before jpeg_create_decompress, which can already fail and report through
  // them.
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = JpegFail;
  error.mgr.emit_message = JpegQuiet;
  JpegMonitor progress{};
  progress.mgr.progress_monitor = JpegProgress;
  // One deadline covers the header and all scans together.
  progress.deadline = std::chrono::steady_clock::now() + budget;
  Image* image = new Image();  // outlives a longjmp; freed on both paths
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    delete image;
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  // Has to follow jpeg_create_decompress, which clears this field with the rest of the struct.
  info.progress = &progress.mgr;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) JpegFail(reinterpret_cast<j_common_ptr>(&info));
  // Checked before jpeg_start_decompress, which allocates working memory according to these
  // dimensions.
  if (info.image_width == 0 || info.image_height == 0 ||
      info.image_width > static_cast<JDIMENSION>(max_side) ||
      info.image_height > static_cast<JDIMENSION>(max_side))
    JpegFail(reinterpret_cast<j_common_ptr>(&info));
  // Set after the header is read, since reading it resets the choice. Grey pictures are widened to
  // RGB; a colour space libjpeg cannot convert, such as CMYK, ends in JpegFail.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  if (info.output_components != 3) JpegFail(reinterpret_cast<j_common_ptr>(&info));
  image->width = static_cast<int>(info.output_width);
  image->height = static_cast<int>(info.output_height);
  image->rgb.resize(static_cast<size_t>(image->width) * image->height * 3);
  // jpeg_read_scanlines advances output_scanline, which is both the loop's counter and the index
  // of the row to fill.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image->rgb.data() + static_cast<size_t>(info.output_scanline) * image->width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // Built after the last libjpeg call, so no jump can skip its destructor.
  std::optional<Image> result(std::move(*image));
  delete image;
  return result;
}

struct PngWriter {
  std::string out;
};

void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  static_cast<PngWriter*>(png_get_io_ptr(png))->out.append(reinterpret_cast<const char*>(data), n);
}
// Memory needs no flushing, but with a null callback libpng would treat the PngWriter as a FILE.
void PngFlush(png_structp) {}

}  // namespace

// The content decides the format, whatever type the sender declared. The length checks keep the
// signature tests inside the buffer.
std::optional<Image> DecodePicture(std::string_view bytes, int max_side, std::chrono::milliseconds budget) {
  if (bytes.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0)
    return DecodePng(bytes, max_side);
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF)
    return DecodeJpeg(bytes, max_side, budget);
  return std::nullopt;
}

// Each output pixel is the mean of a box of source pixels. With crop 10 and side 4 the boxes are
// 0-2, 2-5, 5-7 and 7-10, end excluded: no gap and no overlap.
Image ScaleToSquare(const Image& image, int side) {
  Image out;
  out.width = out.height = side;
  out.rgb.assign(static_cast<size_t>(side) * side * 3, 0);
  if (image.width <= 0 || image.height <= 0 || side <= 0) return out;
  const int crop = std::min(image.width, image.height);
  const int x0 = (image.width - crop) / 2;
  const int y0 = (image.height - crop) / 2;
  for (int y = 0; y < side; ++y) {
    const int sy0 = y0 + static_cast<int>(static_cast<int64_t>(y) * crop / side);
    // When enlarging, start and end can coincide; one pixel at least keeps n above zero.
    const int sy1 = std::max(sy0 + 1, y0 + static_cast<int>(static_cast<int64_t>(y + 1) * crop / side));
    for (int x = 0; x < side; ++x) {
      const int sx0 = x0 + static_cast<int>(static_cast<int64_t>(x) * crop / side);
      const int sx1 = std::max(sx0 + 1, x0 + static_cast<int>(static_cast<int64_t>(x + 1) * crop / side));
      // In 32 bits a sum could overflow beyond about 16.8 million pixels of 255.
      uint64_t sum[3] = {0, 0, 0};
      for (int sy = sy0; sy < sy1; ++sy)
        for (int sx = sx0; sx < sx1; ++sx) {
          const uint8_t* p = image.At(sx, sy);
          for (int c = 0; c < 3; ++c) sum[c] += p[c];
        }
      const uint64_t n = static_cast<uint64_t>(sy1 - sy0) * static_cast<uint64_t>(sx1 - sx0);
      uint8_t* q = out.At(x, y);
      for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>(sum[c] / n);
    }
  }
  return out;
}

std::string EncodePng(const Image& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3)
    return {};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  struct Context {
    PngWriter writer;
    std::vector<png_bytep> rows;
  };
  const auto ctx = std::make_unique<Context>();
  ctx->rows.resize(static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y)
    ctx->rows[static_cast<size_t>(y)] = const_cast<png_bytep>(image.At(0, y));
  // Whatever has a destructor is built before this point, so a jump skips none. A failed write
  // discards the partial output.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &ctx->writer, PngWrite, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  png_write_image(png, ctx->rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::move(ctx->writer.out);
}

}  // namespace quellor::server
