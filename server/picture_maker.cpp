/*
 * Draws the square level pictures from an index and hands them out as PNG bytes. Indexes below
 * kLandscapes go to Landscape, the others to Pattern; both compute each pixel by itself, and every
 * random-looking choice comes from Unit on a fixed seed, so an index gives the same picture on
 * each run. On a miss Png calls Render and EncodePng and keeps the result in cache_, which Png and
 * Made read under mutex_.
 */
#include "server/picture_maker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quellor::server {
namespace {

// The two counts together must not pass 64, the number of cache_ slots: Png and Made check an
// index against Count(), not against the vector.
constexpr int kLandscapes = 30;
constexpr int kPatterns = 30;

struct Colour {
  double r, g, b;
};

Colour Mix(Colour a, Colour b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Hue is in turns and wraps, so callers may pass sums above 1: 1.05 is drawn as 0.05. The % 6 also
// covers a tiny negative hue, which rounds to exactly 1.0 after the addition and gives sector 6.
Colour Hsv(double h, double s, double v) {
  h = std::fmod(h, 1.0);
  if (h < 0) h += 1.0;
  const double i = std::floor(h * 6);
  const double f = h * 6 - i;
  const double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
  switch (static_cast<int>(i) % 6) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
  }
}

// The SplitMix64 step: close inputs give unrelated outputs, so callers can use seed * 3 and seed *
// 5 as separate draws.
uint64_t Hash(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Keeps the top 53 bits, which a double holds exactly, and divides by 2^53, so the result is at
// least 0 and below 1.
double Unit(uint64_t h) { return static_cast<double>(Hash(h) >> 11) / 9007199254740992.0; }

// Smooth 1-D value noise with octaves: the outline of a range of hills.
double Ridge(double x, uint64_t seed, int octaves) {
  double sum = 0, amp = 1, freq = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    const double p = x * freq;
    const double i = std::floor(p);
    const double f = p - i;
    const double a = Unit(seed * 131 + static_cast<uint64_t>(static_cast<int64_t>(i) + 1000) + o * 7919);
    // The right end of cell i is hashed from the same number as the left end of cell i + 1, so the
    // outline has no jump between cells.
    const double b = Unit(seed * 131 + static_cast<uint64_t>(static_cast<int64_t>(i) + 1001) + o * 7919);
    const double s = f * f * (3 - 2 * f);
    sum += (a + (b - a) * s) * amp;
    norm += amp;
    amp *= 0.5;
    freq *= 2.1;
  }
  // Four octaves weigh 1 + 0.5 + 0.25 + 0.125 = 1.875; dividing by the sum keeps the height within
  // 0 to 1.
  return sum / norm;
}

void Put(Image& img, int x, int y, Colour c) {
  uint8_t* p = img.At(x, y);
  p[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0, 1.0) * 255 + 0.5);
  p[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0, 1.0) * 255 + 0.5);
  p[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0, 1.0) * 255 + 0.5);
}

void Landscape(Image& img, int k) {
  const int n = img.width;
  const uint64_t seed = 1000 + static_cast<uint64_t>(k);
  const int time_of_day = k % 3;  // day, dusk, night
  const double hue = Unit(seed * 3);
  Colour sky_top, sky_low, sun;
  if (time_of_day == 0) {
    sky_top = Hsv(0.58 + hue * 0.05, 0.7, 0.85);
    sky_low = Hsv(0.55, 0.25, 1.0);
    sun = {1.0, 0.97, 0.8};
  } else if (time_of_day == 1) {
    sky_top = Hsv(0.75 + hue * 0.1, 0.6, 0.5);
    sky_low = Hsv(0.06 + hue * 0.05, 0.75, 1.0);
    sun = {1.0, 0.75, 0.35};
  } else {
    sky_top = Hsv(0.65, 0.8, 0.15);
    sky_low = Hsv(0.62, 0.6, 0.4);
    sun = {0.95, 0.95, 0.88};
  }
  const double sun_x = 0.15 + Unit(seed * 5) * 0.7;
  const double sun_y = 0.12 + Unit(seed * 7) * 0.25;
  const double sun_r = 0.05 + Unit(seed * 11) * 0.05;
  const int layers = 2 + k % 3;
  // k = 7 gives dusk, three ranges and no water, as 7 / 3 = 2 is even. This combination repeats
  // every six pictures; the seed varies the rest.
  const bool water = (k / 3) % 2 == 1;
  const double horizon = water ? 0.72 : 1.0;
  const Colour land = Hsv(0.25 + hue * 0.2 + (time_of_day == 1 ? 0.6 : 0.0), 0.5, time_of_day == 2 ? 0.3 : 0.6);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const double u = (x + 0.5) / n, v = (y + 0.5) / n;
      // With the horizon at 0.72, row 0.80 shows the sky and hills of row 0.64.
      const double sy = water && v > horizon ? 2 * horizon - v : v;  // mirrored in the water
      Colour c = Mix(sky_top, sky_low, sy / horizon);
      // About 3 pixels in 1000 become stars. They are set before the sun and the hills so that
      // those cover them.
      if (time_of_day == 2 && Unit(seed ^ (static_cast<uint64_t>(y) * 4096 + x)) > 0.997) c = {1, 1, 1};
      const double d = std::hypot(u - sun_x, sy - sun_y);
      if (d < sun_r) c = sun;
      else if (d < sun_r * 3) c = Mix(c, sun, 0.35 * (1 - (d - sun_r) / (sun_r * 2)));
      // Back to front: each range has a lower base and paints over the one before. With three
      // ranges the land share is 0.63, 0.82 and 1, so far hills fade towards the low sky colour.
      for (int l = 0; l < layers; ++l) {
        const double base = horizon - 0.32 + l * (0.3 / layers);
        const double top = base - 0.22 * Ridge(u * (2 + l), seed * 17 + l, 4) + 0.05;
        if (sy > top) {
          const double depth = static_cast<double>(l + 1) / layers;
          c = Mix(Mix(sky_low, land, 0.45 + 0.55 * depth), {0, 0, 0}, (sy - top) * 0.6);
        }
      }
      if (water && v > horizon) {
        const double ripple = 0.5 + 0.5 * std::sin(v * n * 0.9 + std::sin(u * 25) * 2);
        c = Mix(Mix(c, Hsv(0.56, 0.6, 0.5), 0.35), {1, 1, 1}, 0.08 * ripple);
      }
      Put(img, x, y, c);
    }
  }
}

void Pattern(Image& img, int k) {
  const int n = img.width;
  const uint64_t seed = 5000 + static_cast<uint64_t>(k);
  const double h0 = Unit(seed);
  const Colour a = Hsv(h0, 0.65, 0.95);
  const Colour b = Hsv(h0 + 0.33 + Unit(seed * 3) * 0.3, 0.7, 0.55);
  const Colour c3 = Hsv(h0 + 0.66, 0.4, 1.0);
  const double freq = 4 + Unit(seed * 5) * 8;
  const double angle = Unit(seed * 7) * 3.14159265;
  const double ca = std::cos(angle), sa = std::sin(angle);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const double u = (x + 0.5) / n - 0.5, v = (y + 0.5) / n - 0.5;
      const double ru = u * ca - v * sa, rv = u * sa + v * ca;
      double t = 0;
      switch (k % 6) {
        case 0:  // stripes
          // The second wave goes down to -0.15. Mix clamps that to plain b, so it shows only
          // through the c3 share below.
          t = std::sin(ru * freq * 6.2832) > 0 ? 1 : 0.15 * std::sin(rv * 40);
          break;
        case 1:  // checks
          // A plain cast instead of floor would join cells -1 and 0 into one of double width at
          // the centre.
          t = ((static_cast<int>(std::floor(ru * freq)) + static_cast<int>(std::floor(rv * freq))) & 1) ? 1 : 0;
          break;
        case 2:  // rings
          t = 0.5 + 0.5 * std::sin(std::hypot(u, v) * freq * 12.566);
          break;
        case 3:  // waves
          t = 0.5 + 0.5 * std::sin((rv + 0.08 * std::sin(ru * freq * 6.2832)) * freq * 9.42);
          break;
        case 4: {  // dots
          const double fu = ru * freq - std::floor(ru * freq) - 0.5;
          const double fv = rv * freq - std::floor(rv * freq) - 0.5;
          t = std::hypot(fu, fv) < 0.3 ? 1 : 0;
          break;
        }
        default:  // plasma
          t = 0.5 + 0.25 * std::sin(u * freq * 5) + 0.25 * std::sin(std::hypot(u - 0.2, v + 0.1) * freq * 7);
          break;
      }
      const double glow = 1 - std::hypot(u, v) * 0.6;
      Colour col = Mix(b, a, t);
      col = Mix(col, c3, 0.15 * (1 - t));
      Put(img, x, y, {col.r * glow, col.g * glow, col.b * glow});
    }
  }
}

}  // namespace

int PictureMaker::Count() { return kLandscapes + kPatterns; }

std::string PictureMaker::Name(int index) {
  if (index < 0 || index >= Count()) return {};
  char text[32];
  if (index < kLandscapes) std::snprintf(text, sizeof text, "landscape_%02d", index);
  else std::snprintf(text, sizeof text, "pattern_%02d", index - kLandscapes);
  return text;
}

int PictureMaker::IndexOf(const std::string& name) {
  for (int i = 0; i < Count(); ++i)
    if (Name(i) == name) return i;
  return -1;
}

// Both drawing functions use the width as the height too, so the image must stay square.
Image PictureMaker::Render(int index) {
  Image img;
  img.width = img.height = kSide;
  img.rgb.assign(static_cast<size_t>(kSide) * kSide * 3, 0);
  if (index < kLandscapes) Landscape(img, index);
  else Pattern(img, index - kLandscapes);
  return img;
}

std::shared_ptr<const std::string> PictureMaker::Png(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  {
    std::lock_guard lock(mutex_);
    if (cache_[static_cast<size_t>(index)]) return cache_[static_cast<size_t>(index)];
  }
  // Drawn without the lock, so a slow picture does not hold up requests for others. Two threads
  // may draw the same one; the first to store it wins and both return that copy.
  auto png = std::make_shared<const std::string>(EncodePng(Render(index)));
  std::lock_guard lock(mutex_);
  auto& slot = cache_[static_cast<size_t>(index)];
  if (!slot) slot = png;
  return slot;
}

bool PictureMaker::Made(int index) {
  if (index < 0 || index >= Count()) return true;  // nothing to make: Png answers at once
  std::lock_guard lock(mutex_);
  return cache_[static_cast<size_t>(index)] != nullptr;
}

}  // namespace quellor::server
