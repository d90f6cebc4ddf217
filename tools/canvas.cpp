/*
 * Resamples and blurs float RGBA pictures and carries them to and from image files through 8-bit
 * SDL surfaces. Pixels are stored with straight alpha, so the averaging methods weight colour by
 * alpha, sum, and divide the alpha out again; otherwise the hidden colour of clear pixels would
 * bleed into edges. Both writers go through one dithered conversion, and the reader fills a canvas
 * from the same byte layout.
 */
#include "tools/canvas.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdio>

namespace media {

Rgba Canvas::Sample(float x, float y) const {
  // Pixel centres lie at .5, so after this shift a whole number means exactly on a pixel.
  x -= 0.5f;
  y -= 0.5f;
  int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  float fx = x - x0, fy = y - y0;
  Rgba acc;
  float wsum = 0;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      int sx = x0 + i, sy = y0 + j;
      float w = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
      wsum += w;
      // A neighbour outside the picture has already been counted in wsum but adds nothing, so
      // alpha fades across the border while the colour stays pure: at x = 0, y = 0.5 an opaque
      // picture gives alpha 0.5.
      if (sx < 0 || sy < 0 || sx >= w_ || sy >= h_) continue;
      const Rgba& p = At(sx, sy);
      acc.r += p.r * p.a * w;
      acc.g += p.g * p.a * w;
      acc.b += p.b * p.a * w;
      acc.a += p.a * w;
    }
  if (acc.a <= 0) return {};
  return {acc.r / acc.a, acc.g / acc.a, acc.b / acc.a, acc.a / wsum};
}

Canvas Canvas::Resized(int width, int height) const {
  Canvas out(width, height);
  float sx = static_cast<float>(w_) / width, sy = static_cast<float>(h_) / height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The source span this target pixel covers. Going from 3 to 2 columns, sx is 1.5 and target
      // 1 spans 1.5 to 3: half of source pixel 1 and all of pixel 2.
      float x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
      Rgba acc;
      float area = 0;
      for (int yy = static_cast<int>(y0); yy < std::min(h_, static_cast<int>(std::ceil(y1))); ++yy)
        for (int xx = static_cast<int>(x0); xx < std::min(w_, static_cast<int>(std::ceil(x1))); ++xx) {
          float wx = std::min<float>(xx + 1, x1) - std::max<float>(xx, x0);
          float wy = std::min<float>(yy + 1, y1) - std::max<float>(yy, y0);
          float w = std::max(0.0f, wx) * std::max(0.0f, wy);
          const Rgba& p = At(xx, yy);
          acc.r += p.r * p.a * w;
          acc.g += p.g * p.a * w;
          acc.b += p.b * p.a * w;
          acc.a += p.a * w;
          area += w;
        }
      if (acc.a > 0) out.At(x, y) = {acc.r / acc.a, acc.g / acc.a, acc.b / acc.a, acc.a / area};
    }
  return out;
}

Canvas Canvas::Blurred(float radius) const {
  // Premultiplied channels, three box blurs per axis approximate a Gaussian.
  int r = std::max(1, static_cast<int>(radius / 1.7f));
  std::vector<Rgba> a(px_.size()), b(px_.size());
  for (size_t i = 0; i < px_.size(); ++i) a[i] = {px_[i].r * px_[i].a, px_[i].g * px_[i].a, px_[i].b * px_[i].a, px_[i].a};
  auto pass = [&](std::vector<Rgba>& src, std::vector<Rgba>& dst, bool horizontal) {
    int n = horizontal ? w_ : h_, lines = horizontal ? h_ : w_;
    for (int l = 0; l < lines; ++l) {
      // Maps a position along the line to a pixel index, or -1 beyond either end.
      auto idx = [&](int i) { i = std::clamp(i, -1, n); return i < 0 || i >= n ? -1 : (horizontal ? l * w_ + i : i * w_ + l); };
      Rgba sum;
      for (int i = -r; i <= r; ++i)
        if (int k = idx(i); k >= 0) { sum.r += src[k].r; sum.g += src[k].g; sum.b += src[k].b; sum.a += src[k].a; }
      for (int i = 0; i < n; ++i) {
        // Divides by the full window even where part of it hangs outside, so the picture fades
        // towards its borders as if surrounded by transparency.
        float inv = 1.0f / (2 * r + 1);
        dst[idx(i)] = {sum.r * inv, sum.g * inv, sum.b * inv, sum.a * inv};
        if (int k = idx(i + r + 1); k >= 0) { sum.r += src[k].r; sum.g += src[k].g; sum.b += src[k].b; sum.a += src[k].a; }
        // The running sum drops the pixel leaving the window by reading src again, so src and dst
        // must be different buffers.
        if (int k = idx(i - r); k >= 0) { sum.r -= src[k].r; sum.g -= src[k].g; sum.b -= src[k].b; sum.a -= src[k].a; }
      }
    }
  };
  // Each round goes a to b to a, which leaves the result in a.
  for (int i = 0; i < 3; ++i) {
    pass(a, b, true);
    pass(b, a, false);
  }
  Canvas out(w_, h_);
  for (size_t i = 0; i < px_.size(); ++i)
    if (a[i].a > 1e-6f) out.px_[i] = {a[i].r / a[i].a, a[i].g / a[i].a, a[i].b / a[i].a, a[i].a};
  return out;
}

namespace {

// The cast truncates, so a dither of 0.5 rounds to nearest, while one spread over 0 to 1 rounds up
// in proportion to the fraction. The clamp keeps 255 plus dither from wrapping.
uint8_t Byte(float v, float dither) {
  return static_cast<uint8_t>(std::clamp(v * 255.0f + dither, 0.0f, 255.0f));
}

// The caller frees the surface; null means SDL could not create it.
SDL_Surface* ToSurface(const Canvas& c) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, c.Width(), c.Height(), 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  // A fixed seed makes the same canvas give the same bytes on every run.
  uint32_t seed = 12345;
  for (int y = 0; y < c.Height(); ++y) {
    auto* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < c.Width(); ++x) {
      // Ordered noise keeps the smooth gradients of the scenes free of bands.
      seed = seed * 1664525u + 1013904223u;
      // The top 24 bits give a value from 0 to just under 1. All three colour channels share it,
      // so greys stay grey; alpha is plainly rounded.
      float d = static_cast<float>(seed >> 8) / 16777216.0f;
      const Rgba& p = c.At(x, y);
      row[4 * x + 0] = Byte(p.r, d);
      row[4 * x + 1] = Byte(p.g, d);
      row[4 * x + 2] = Byte(p.b, d);
      row[4 * x + 3] = Byte(p.a, 0.5f);
    }
  }
  return s;
}

}  // namespace

bool WritePng(const Canvas& canvas, const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  SDL_Surface* s = ToSurface(canvas);
  // A null surface skips the save and still reaches the message; SDL_FreeSurface accepts null.
  bool ok = s && IMG_SavePNG(s, file.string().c_str()) == 0;
  if (!ok) std::fprintf(stderr, "quellor-media: cannot write %s: %s\n", file.string().c_str(), SDL_GetError());
  SDL_FreeSurface(s);
  return ok;
}

bool WriteJpeg(const Canvas& canvas, const std::filesystem::path& file, int quality) {
  std::filesystem::create_directories(file.parent_path());
  SDL_Surface* s = ToSurface(canvas);
  bool ok = s && IMG_SaveJPG(s, file.string().c_str(), quality) == 0;
  if (!ok) std::fprintf(stderr, "quellor-media: cannot write %s: %s\n", file.string().c_str(), SDL_GetError());
  SDL_FreeSurface(s);
  return ok;
}

// Returns false with out untouched if loading or conversion fails; otherwise out is replaced, size
// included.
bool ReadPicture(const std::filesystem::path& file, Canvas& out) {
  SDL_Surface* loaded = IMG_Load(file.string().c_str());
  if (!loaded) return false;
  // Converting first means the loop below handles a single layout of four bytes per pixel,
  // whatever the file held.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!s) return false;
  out = Canvas(s->w, s->h);
  for (int y = 0; y < s->h; ++y) {
    auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w; ++x)
      out.At(x, y) = {row[4 * x] / 255.0f, row[4 * x + 1] / 255.0f, row[4 * x + 2] / 255.0f, row[4 * x + 3] / 255.0f};
  }
  SDL_FreeSurface(s);
  return true;
}

}  // namespace media
