// The backgrounds: calm illustrated scenes drawn procedurally. A scene is a sky
// gradient, a sun or moon, clouds, stars, layers of hills or mountains (far ones hazed
// into the sky), trees on a layer, still water that mirrors what stands above it, a
// soft pattern, and a sprinkle of petals, snow, bubbles or lights.

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tools/canvas.h"
#include "tools/media_group.h"

namespace media {
namespace {

// Size of the finished pictures in pixels. Fractions in Layer and Scene are scaled by these.
constexpr int kW = 1080, kH = 1920;

enum class Trees { None, Pine, Round };
enum class Sprinkle { None, Petals, Snow, Bokeh, Fireflies, Bubbles };
enum class Pattern { None, Waves, Dots, Rays, Rings };

// One band of land, filled from its ridge downwards. Scenes() fills it by position, so a new field
// belongs at the end, or the values in the tables shift.
struct Layer {
  float base;       // fraction of the height where the layer's ridge sits
  // The ridge swings at most this far above or below the base.
  float amplitude;  // pixels
  float frequency;  // ridges across the width
  float roughness;  // 0 smooth dunes .. 1 jagged peaks
  Rgba top, bottom;
  Trees trees = Trees::None;
  Rgba tree_color = {};
  float snow = 0;  // caps above this many pixels over the base, 0 none
};

// All that Render needs for one picture. The tables in Scenes() fill it by position up to
// water_tint and set later fields by name, so the order of the fields matters.
struct Scene {
  Rgba sky_top, sky_mid, sky_bottom;
  // sun_x and sun_r are fractions of the width, sun_y of the height.
  float sun_x = -1, sun_y = 0, sun_r = 0;  // fractions; sun_x < 0: none
  Rgba sun{}, glow{};
  int clouds = 0;
  Rgba cloud = Hex(0xFFFFFF, 0.85f);
  int stars = 0;
  std::vector<Layer> layers;
  float water = -1;  // fraction of the height of the waterline, < 0 none
  Rgba water_tint{};
  Pattern pattern = Pattern::None;
  Rgba pattern_color{};
  Sprinkle sprinkle = Sprinkle::None;
  Rgba sprinkle_color{};
  int sprinkle_count = 0;
  bool aurora = false, rainbow = false;
  // Fixes all random choices in the scene, so the same scene gives the same picture again.
  // Scenes() overwrites this default.
  unsigned seed = 1;
};

// A repeatable pseudo-random number for an integer. The arithmetic is unsigned so that it wraps
// without undefined behaviour, also for negative i. Keeping 24 bits and dividing by 2^24 gives a
// value from 0 up to but not including 1, which a float holds exactly.
float Hash1(int i, unsigned seed) {
  uint32_t h = static_cast<uint32_t>(i) * 374761393u + seed * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFFFF) / 16777216.0f;
}

// Smooth noise: a random value at each whole x, blended in between. The weight t eases in and out,
// so the curve has no kinks at whole numbers; f = 0.25 gives t = 0.156 and f = 0.5 gives 0.5.
float ValueNoise(float x, unsigned seed) {
  // floor and not a plain cast, which would round negative x the wrong way and make f negative.
  int i = static_cast<int>(std::floor(x));
  float f = x - i, t = f * f * (3 - 2 * f);
  return Hash1(i, seed) * (1 - t) + Hash1(i + 1, seed) * t;
}

// Ridge height in 0..1 at x (0..1 across the width).
float Ridge(float x, const Layer& l, unsigned seed) {
  // Adds noise at rising frequency and falling strength, then divides by the total strength so the
  // result stays in 0..1 whatever the number of octaves.
  float sum = 0, amp = 1, norm = 0, freq = l.frequency;
  // Roughness 0.3 gives 2 octaves, 0.4 gives 3 and 0.9 gives 4.
  int octaves = 2 + static_cast<int>(l.roughness * 2.5f);  // few octaves: drawn, not photographed
  for (int o = 0; o < octaves; ++o) {
    float n = ValueNoise(x * freq, seed + o * 17);
    // Folds the noise at its middle: 0.5 becomes 1, while 0 and 1 both become 0. The crease at the
    // fold is what makes a pointed summit.
    if (l.roughness > 0.6f) n = 1 - std::abs(2 * n - 1);  // sharp peaks
    sum += n * amp;
    norm += amp;
    // Rougher layers keep more of the fine detail: each octave has 0.4 of the strength before it
    // at roughness 0.2, and 0.575 at 0.9.
    amp *= 0.35f + l.roughness * 0.25f;
    freq *= 2.1f;
  }
  return sum / norm;
}

// y is in pixels. The middle colour sits at the waterline, or at 62% of the height without water,
// so the sky's lightest band in most scenes meets the horizon.
Rgba SkyAt(const Scene& s, float y) {
  float t = y / kH;
  float horizon = s.water > 0 ? s.water : 0.62f;
  if (t < horizon) return Mix(s.sky_top, s.sky_mid, Smooth(0, horizon, t));
  return Mix(s.sky_mid, s.sky_bottom, Smooth(horizon, 1, t));
}

// The edge fades across softness pixels, centred on the radius. With r = 10 and softness 2, a
// pixel 9 away is fully covered, one 10 away half and one 11 away not at all.
void Disc(Canvas& c, float cx, float cy, float r, Rgba color, float softness = 1.5f) {
  int x0 = std::max(0, static_cast<int>(cx - r - softness - 1)), x1 = std::min(kW - 1, static_cast<int>(cx + r + softness + 1));
  int y0 = std::max(0, static_cast<int>(cy - r - softness - 1)), y1 = std::min(c.Height() - 1, static_cast<int>(cy + r + softness + 1));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      c.Blend(x, y, color, std::clamp((r - d) / softness + 0.5f, 0.0f, 1.0f));
    }
}

// The strength falls with the square of the distance left to the rim: halfway out a quarter of the
// colour remains, and at r it reaches zero without a visible edge.
void Glow(Canvas& c, float cx, float cy, float r, Rgba color) {
  int x0 = std::max(0, static_cast<int>(cx - r)), x1 = std::min(kW - 1, static_cast<int>(cx + r));
  int y0 = std::max(0, static_cast<int>(cy - r)), y1 = std::min(c.Height() - 1, static_cast<int>(cy + r));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / r;
      if (d < 1) c.Blend(x, y, color, (1 - d) * (1 - d));
    }
}

// The puffs are first joined on a canvas of their own, in opaque white, and the cloud's alpha is
// applied once when that canvas is drawn. Blending translucent puffs straight onto the sky would
// show their overlaps. cy is the height of the flat base, not of the centre.
void Cloud(Canvas& c, float cx, float cy, float width, Rgba color, std::mt19937& rng) {
  // Puffs along a flat base, each a soft disc; the underside is shaded a touch.
  Canvas puff(static_cast<int>(width * 1.4f), static_cast<int>(width * 0.8f));
  int n = 5 + static_cast<int>(rng() % 4);
  for (int i = 0; i < n; ++i) {
    float t = (i + 0.5f) / n;
    // The sine makes the middle puffs largest, about 0.26 of the width against little more than
    // 0.12 at the ends, and the random factor varies them from 0.85 to 1.14.
    float r = width * (0.12f + 0.14f * std::sin(t * 3.14159f)) * (0.85f + (rng() % 30) / 100.0f);
    // The centre lies 0.6 of a radius above the base line, so 0.4 of a radius hangs below it. The
    // loop after this one clears that part, which leaves the flat underside.
    float px = puff.Width() * (0.15f + 0.7f * t), py = puff.Height() * 0.7f - r * 0.6f;
    Disc(puff, px, py, r, Hex(0xFFFFFF), 3);
  }
  for (int y = static_cast<int>(puff.Height() * 0.7f); y < puff.Height(); ++y)
    for (int x = 0; x < puff.Width(); ++x) puff.At(x, y).a = 0;
  for (int y = 0; y < puff.Height(); ++y)
    for (int x = 0; x < puff.Width(); ++x) {
      Rgba& p = puff.At(x, y);
      float shade = Smooth(0.3f, 0.7f, static_cast<float>(y) / puff.Height());
      // Only the colour is replaced; the alpha holds the cloud's shape. Blue is lowered least, so
      // the shaded underside looks cool and not grey.
      p = {color.r - 0.08f * shade, color.g - 0.06f * shade, color.b - 0.02f * shade, p.a};
    }
  c.Draw(puff.Blurred(2), static_cast<int>(cx - puff.Width() / 2), static_cast<int>(cy - puff.Height() * 0.7f), color.a);
}

// base is the row where the tree stands and size its height in pixels. Both kinds run the trunk
// slightly past base so that it meets the ground.
void Tree(Canvas& c, float x, float base, float size, Trees kind, Rgba color) {
  if (kind == Trees::Pine) {
    for (int tier = 0; tier < 3; ++tier) {
      // Three overlapping triangles, each lower and wider than the last. For size 100 they span
      // 100 to 45, 75 to 27 and 50 to 9 pixels above the base.
      float top = base - size * (1.0f - tier * 0.25f), bottom = base - size * (0.45f - tier * 0.18f);
      float half = size * (0.18f + tier * 0.07f);
      for (int y = static_cast<int>(top); y <= static_cast<int>(bottom); ++y) {
        // Half the width at this row, growing from 0 at the tip. The max keeps a very small tree
        // from dividing by less than one pixel.
        float w = half * (y - top) / std::max(1.0f, bottom - top);
        for (int xx = static_cast<int>(x - w - 1); xx <= static_cast<int>(x + w + 1); ++xx)
          c.Blend(xx, y, color, std::clamp(w - std::abs(xx + 0.5f - x) + 0.5f, 0.0f, 1.0f));
      }
    }
    for (int y = static_cast<int>(base - size * 0.3f); y < static_cast<int>(base + 2); ++y)
      for (int xx = static_cast<int>(x - size * 0.04f); xx <= static_cast<int>(x + size * 0.04f); ++xx) c.Blend(xx, y, color);
  } else {
    for (int y = static_cast<int>(base - size * 0.45f); y < static_cast<int>(base + 2); ++y)
      for (int xx = static_cast<int>(x - size * 0.05f); xx <= static_cast<int>(x + size * 0.05f); ++xx)
        c.Blend(xx, y, Mix(color, Hex(0x000000), 0.25f));
    Disc(c, x, base - size * 0.62f, size * 0.3f, color, 1.5f);
    // A small, very soft lighter disc up and to the left, as if lit from there.
    Disc(c, x - size * 0.08f, base - size * 0.7f, size * 0.14f, Mix(color, Hex(0xFFFFFF), 0.15f), 8);
  }
}

// Draws one layer column by column, from its ridge down to y_limit, then plants trees along the
// ridge. The limit is the waterline for land behind water and the picture's bottom otherwise.
void DrawLayer(Canvas& c, const Scene& s, const Layer& l, unsigned seed, int y_limit) {
  std::vector<float> ridge(kW);
  // y grows downwards, so a higher ridge value gives a smaller y. With base 0.62 and amplitude 120
  // the ridge lies between rows 1070 and 1310.
  for (int x = 0; x < kW; ++x) ridge[x] = l.base * kH - (Ridge(static_cast<float>(x) / kW, l, seed) - 0.5f) * 2 * l.amplitude;
  for (int x = 0; x < kW; ++x) {
    float top = ridge[x];
    for (int y = std::max(0, static_cast<int>(top) - 1); y < y_limit; ++y) {
      // The share of this pixel below the ridge, which smooths the outline. For top = 100.3, row
      // 99 gets 0, row 100 gets 0.7 and row 101 gets 1.
      float cover = std::clamp(y + 0.5f - top + 0.5f, 0.0f, 1.0f);
      if (cover <= 0) continue;
      // Measured from this column's own ridge, so the shading follows the outline of the hill.
      float t = Smooth(top, top + 500, static_cast<float>(y));
      Rgba col = Mix(l.top, l.bottom, t);
      // Only columns that rise above the snow line get a cap, and it covers 55% of the rise, so
      // caps taper to nothing at the line. With base row 960 and snow 150 the line is row 810; a
      // summit at row 710 is white down to row 765.
      if (l.snow > 0 && top < l.base * kH - l.snow && y < top + (l.base * kH - l.snow - top) * 0.55f)
        col = Mix(col, Hex(0xF4F8FF), 0.85f);
      c.Blend(x, y, col, cover);
    }
  }
  if (l.trees != Trees::None) {
    // A separate generator, so planting trees does not shift the random numbers Render uses for
    // clouds and sprinkles.
    std::mt19937 rng(seed * 7 + 3);
    int count = 14 + static_cast<int>(rng() % 10);
    for (int i = 0; i < count; ++i) {
      int x = static_cast<int>(rng() % kW);
      float size = 90 + (rng() % 80);
      // The extra 10 pixels sink the foot into the slope. Layers with a base lower than 80% of the
      // height count as near, and their trees are 1.6 times as large.
      Tree(c, static_cast<float>(x), ridge[x] + 10, size * (l.base * kH > kH * 0.8f ? 1.6f : 1.0f), l.trees, l.tree_color);
    }
  }
  (void)s;
}

// Paints from back to front, each step over the ones before: sky, pattern, stars, aurora, rainbow,
// sun, clouds, land, water, near land, sprinkles and vignette. The order matters most for the
// water, which mirrors what has been painted by then.
Canvas Render(const Scene& s) {
  Canvas c(kW, kH);
  for (int y = 0; y < kH; ++y) {
    Rgba sky = SkyAt(s, static_cast<float>(y));
    for (int x = 0; x < kW; ++x) c.At(x, y) = sky;
  }
  // Stars, clouds and sprinkles draw from this one generator in turn, so changing the number of
  // stars also moves the clouds and sprinkles after them.
  std::mt19937 rng(s.seed);
  // Patterns sit on the sky, faint.
  if (s.pattern != Pattern::None)
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        float v = 0;
        switch (s.pattern) {
          case Pattern::Waves: {
            // Level stripes bent by a sine of 40 pixels. They repeat about every 302 rows (2π
            // times 48), and the narrow Smooth range keeps their edges fairly crisp.
            float w = std::sin(x / 120.0f) * 40 + y;
            v = Smooth(0.45f, 0.55f, 0.5f + 0.5f * std::sin(w / 48.0f));
            break;
          }
          case Pattern::Dots: {
            // Cells of 120 pixels with a dot of radius about 26 in each; odd rows are shifted by
            // half a cell to stagger the dots.
            int row = y / 120;
            float ox = (row % 2) * 60.0f;
            float dx = std::fmod(x + ox, 120.0f) - 60, dy = std::fmod(static_cast<float>(y), 120.0f) - 60;
            v = std::clamp(26 - std::hypot(dx, dy), 0.0f, 1.0f);
            break;
          }
          case Pattern::Rays: {
            // The angle is taken from a point 300 pixels above the top centre, so the rays fan
            // downwards from outside the picture.
            float a = std::atan2(y + 300.0f, x - kW / 2.0f);
            v = Smooth(0.2f, 0.5f, 0.5f + 0.5f * std::sin(a * 18));
            break;
          }
          case Pattern::Rings: {
            float d = std::hypot(x - kW * 0.5f, y - kH * 0.45f);
            v = Smooth(0.3f, 0.7f, 0.5f + 0.5f * std::sin(d / 40.0f));
            break;
          }
          case Pattern::None: break;
        }
        // v is only the coverage; how faint the pattern looks comes from the alpha in
        // pattern_color.
        c.Blend(x, y, s.pattern_color, v);
      }
  for (int i = 0; i < s.stars; ++i) {
    float x = static_cast<float>(rng() % kW), y = static_cast<float>(rng() % static_cast<int>(kH * 0.55f));
    float r = 1.2f + (rng() % 20) / 10.0f;
    Glow(c, x, y, r * 4, Hex(0xFFFFFF, 0.25f));
    Disc(c, x, y, r, Hex(0xFFFFF0, 0.9f), 1);
  }
  if (s.aurora)
    for (int band = 0; band < 3; ++band)
      for (int x = 0; x < kW; ++x) {
        float mid = kH * (0.18f + 0.07f * band) + std::sin(x / 170.0f + band * 2) * 90 + std::sin(x / 61.0f + band) * 25;
        Rgba col = band == 1 ? Hex(0x7CF5C8) : Hex(0x59E3A2);
        for (int y = static_cast<int>(mid - 260); y < static_cast<int>(mid + 40); ++y) {
          float t = (y - (mid - 260)) / 300.0f;
          // t runs from 0 at the top of the curtain to 1 at its foot, 300 pixels below. The light
          // grows towards the foot and fades out over the last tenth. The noise depends on x
          // alone, which gives the upright streaks.
          float a = std::pow(t, 2.5f) * (1 - Smooth(0.9f, 1.0f, t)) * (0.35f + 0.25f * ValueNoise(x / 23.0f, band + 5));
          c.Blend(x, y, col, a);
        }
      }
  if (s.rainbow) {
    const uint32_t bands[] = {0xFF6B6B, 0xFFA94D, 0xFFD43B, 0x69DB7C, 0x4DABF7, 0x9775FA};
    // These are full circles; the land painted later hides the lower part.
    float cx = kW * 0.5f, cy = kH * 0.62f;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        float d = std::hypot(x - cx, y - cy), r = 700;
        for (int b = 0; b < 6; ++b) {
          // Each band is 34 pixels wide, counted inwards from radius 700, so the first colour is
          // outermost and the last ends at 496.
          float inner = r - (b + 1) * 34, outer = r - b * 34;
          float cover = std::clamp(std::min(d - inner, outer - d) + 0.5f, 0.0f, 1.0f);
          if (cover > 0) c.Blend(x, y, Hex(bands[b], 0.42f), cover);
        }
      }
  }
  if (s.sun_x >= 0) {
    // The radius is scaled by the width alone, so the sun stays round on the tall picture.
    float sx = s.sun_x * kW, sy = s.sun_y * kH, r = s.sun_r * kW;
    Glow(c, sx, sy, r * 4.5f, s.glow);
    Disc(c, sx, sy, r, s.sun, 2);
  }
  for (int i = 0; i < s.clouds; ++i) {
    // Runs from 100 pixels left of the picture to nearly 100 right of it, so clouds may be cut by
    // the sides.
    float x = static_cast<float>(rng() % (kW + 200)) - 100;
    // Heights are spread evenly between 8% and 50%, with a little jitter, so clouds do not bunch
    // up. The first of five sits at 12.2%, row 234, plus at most 79.
    float y = kH * (0.08f + 0.42f * (i + 0.5f) / std::max(1, s.clouds)) + static_cast<float>(rng() % 80);
    Cloud(c, x, y, 260 + static_cast<float>(rng() % 200), s.cloud, rng);
  }
  // Without water this is the bottom edge, and the first loop below then draws all the layers.
  int water_y = s.water > 0 ? static_cast<int>(s.water * kH) : kH;
  // Goes up by one per layer drawn and carries on into the second loop, so no two layers of a
  // scene share a ridge.
  unsigned layer_seed = s.seed * 13;
  // Land based at or above the waterline is painted before the water and ends there, so it is
  // reflected. Land based lower is painted after the water and stands in front of it.
  for (const Layer& l : s.layers)
    if (l.base * kH <= water_y) DrawLayer(c, s, l, layer_seed++, water_y);
  if (s.water > 0) {
    // Still water: the picture above mirrored, rippled and tinted, darker with depth.
    for (int y = water_y; y < kH; ++y) {
      float depth = static_cast<float>(y - water_y) / (kH - water_y);
      for (int x = 0; x < kW; ++x) {
        // The sideways shift is at most 2 pixels at the waterline and grows to nearly 11 at the
        // bottom.
        float ripple = std::sin(y * 0.21f + std::sin(x * 0.013f) * 2) * (2 + depth * 9);
        // Row water_y + k copies row water_y - k. The clamp keeps the source above the waterline,
        // where rows are already finished, so the water can be written into the same canvas it
        // reads from.
        int sy = std::clamp(2 * water_y - y, 0, water_y - 1);
        Rgba m = c.Sample(std::clamp(x + ripple, 0.0f, kW - 1.0f), sy + 0.5f);
        m.a = 1;
        Rgba tint = s.water_tint;
        // The tint's share rises from 35% at the waterline to almost 80% at the bottom.
        c.At(x, y) = Mix(m, tint, 0.35f + 0.45f * depth);
        // Glints: short level dashes on every few rows, fewer with depth.
        int row = y - water_y;
        if (row % 11 < 2 && ValueNoise(x / 37.0f + row * 0.61f, 77) > 0.8f - 0.1f * depth)
          c.Blend(x, y, Hex(0xFFFFFF, 0.3f * (1 - 0.5f * depth)));
      }
    }
    for (const Layer& l : s.layers)
      if (l.base * kH > water_y) DrawLayer(c, s, l, layer_seed++, kH);
  }
  for (int i = 0; i < s.sprinkle_count; ++i) {
    // Position and size are drawn before the kind is looked at. A firefly in the upper half is
    // skipped but still uses up its numbers, so fewer than sprinkle_count appear.
    float x = static_cast<float>(rng() % kW), y = static_cast<float>(rng() % kH);
    float r = 4 + static_cast<float>(rng() % 8);
    switch (s.sprinkle) {
      case Sprinkle::Petals: {
        float angle = (rng() % 628) / 100.0f;
        for (int yy = -12; yy <= 12; ++yy)
          for (int xx = -12; xx <= 12; ++xx) {
            // Turns the pixel's offset into the petal's own axes; u runs along its length and v
            // across it.
            float u = xx * std::cos(angle) + yy * std::sin(angle), v = -xx * std::sin(angle) + yy * std::cos(angle);
            // An ellipse whose rim is at d = 1, about 1.18 r long and 0.67 r wide to each side.
            float d = (u * u) / (r * r * 1.4f) + (v * v) / (r * r * 0.45f);
            c.Blend(static_cast<int>(x) + xx, static_cast<int>(y) + yy, s.sprinkle_color, std::clamp((1 - d) * 3, 0.0f, 1.0f));
          }
        break;
      }
      case Sprinkle::Snow: Disc(c, x, y, r * 0.5f, s.sprinkle_color, 2.5f); break;
      // Nine times the common size, so these discs are 36 to 99 pixels in radius; they rely on a
      // low alpha to stay in the background.
      case Sprinkle::Bokeh: Disc(c, x, y, r * 9, s.sprinkle_color, 6); break;
      case Sprinkle::Fireflies:
        if (y > kH * 0.5f) { Glow(c, x, y, r * 4, s.sprinkle_color); Disc(c, x, y, 2.5f, Hex(0xFFFDE0), 1.5f); }
        break;
      case Sprinkle::Bubbles:
        Disc(c, x, y, r * 1.6f, s.sprinkle_color, 1.5f);
        Disc(c, x - r * 0.5f, y - r * 0.5f, r * 0.35f, Hex(0xFFFFFF, 0.6f), 1.5f);
        break;
      case Sprinkle::None: break;
    }
  }
  // A soft vignette keeps the eye on the middle, where the board is.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      float dx = (x - kW / 2.0f) / kW, dy = (y - kH / 2.0f) / kH;
      // Starts at a distance of about 0.19 from the centre and is at full strength in the corners,
      // where the value is 0.92. Even there only 18% of the dark colour is mixed in.
      float v = Smooth(0.25f, 0.75f, std::sqrt(dx * dx + dy * dy) * 1.3f);
      Rgba& p = c.At(x, y);
      p = Mix(p, Hex(0x10142A), v * 0.18f);
      p.a = 1;
    }
  return c;
}

// The index of a scene is also its number in the file name, and MakeBackgrounds treats 18 as the
// title, so scenes cannot be reordered freely. Within a scene the layers are listed from far to
// near, since they are painted in that order.
std::vector<Scene> Scenes() {
  // The size must agree with the seed loop at the end and with the title's index.
  std::vector<Scene> s(19);
  // 0 dawn meadow
  s[0] = {Hex(0xF7B9A8), Hex(0xFDE2C4), Hex(0x9CCF8E), 0.7f, 0.33f, 0.07f, Hex(0xFFF4D6), Hex(0xFFE0B0, 0.6f), 5,
          Hex(0xFFF3EA, 0.8f), 0,
          {{0.52f, 110, 1.6f, 0.3f, Hex(0xC4D7A8), Hex(0xB2CC96)},
           {0.62f, 120, 1.2f, 0.25f, Hex(0x9ACB7E), Hex(0x7DB86A), Trees::Round, Hex(0x6FA85C)},
           {0.78f, 90, 0.9f, 0.2f, Hex(0x7DC26A), Hex(0x5DA653)}}};
  // 1 blue sky hills
  s[1] = {Hex(0x5DB8F5), Hex(0xBDE6FF), Hex(0x7CC46A), 0.8f, 0.12f, 0.06f, Hex(0xFFFBE6), Hex(0xFFF6C8, 0.55f), 7,
          Hex(0xFFFFFF, 0.92f), 0,
          {{0.58f, 90, 1.3f, 0.3f, Hex(0x9ED88A), Hex(0x8CCB79)},
           {0.68f, 110, 1.0f, 0.25f, Hex(0x7BC764), Hex(0x62B153), Trees::Round, Hex(0x4E9C45)},
           {0.84f, 70, 0.7f, 0.2f, Hex(0x6CBE57), Hex(0x4FA544)}}};
  // 2 sunset sea
  s[2] = {Hex(0x5B4C9E), Hex(0xFFA36C), Hex(0x3E5C9A), 0.5f, 0.56f, 0.09f, Hex(0xFFE3A8), Hex(0xFF9E6B, 0.6f), 4,
          Hex(0xFFC7A6, 0.7f), 0, {{0.6f, 40, 2.5f, 0.4f, Hex(0x6B4E7E), Hex(0x5A4272)}}, 0.6f, Hex(0x3C4E8C)};
  // 3 starry night
  s[3] = {Hex(0x141B42), Hex(0x34427E), Hex(0x1E2A55), 0.75f, 0.16f, 0.055f, Hex(0xFFF8DC), Hex(0xDCE6FF, 0.35f), 0,
          {}, 220,
          {{0.62f, 110, 1.3f, 0.3f, Hex(0x2A3A70), Hex(0x243260)},
           {0.74f, 120, 1.0f, 0.3f, Hex(0x1F2C58), Hex(0x19244A), Trees::Pine, Hex(0x16203F)},
           {0.86f, 70, 0.8f, 0.2f, Hex(0x17213F), Hex(0x111933)}}};
  // Set by name because the water and pattern fields come before these and keep their defaults
  // here.
  s[3].sprinkle = Sprinkle::Fireflies;
  s[3].sprinkle_color = Hex(0xFFE680, 0.35f);
  s[3].sprinkle_count = 60;
  // 4 lavender mountains
  s[4] = {Hex(0xB9A7E8), Hex(0xF1D7EE), Hex(0x8E7CC3), 0.3f, 0.22f, 0.05f, Hex(0xFFF4F8), Hex(0xFFE4F2, 0.5f), 3,
          Hex(0xFFFFFF, 0.7f), 0,
          {{0.5f, 260, 2.0f, 0.85f, Hex(0xC6B3E6), Hex(0xB9A6DC), Trees::None, {}, 120},
           {0.62f, 220, 1.6f, 0.8f, Hex(0xA28FD0), Hex(0x9482C6)},
           {0.78f, 120, 1.1f, 0.4f, Hex(0x8470B8), Hex(0x6F5CA6)}}};
  // 5 beach
  s[5] = {Hex(0x4FB3EA), Hex(0xCDEFFF), Hex(0xF3DDA8), 0.78f, 0.14f, 0.05f, Hex(0xFFFDF0), Hex(0xFFF6D0, 0.5f), 5,
          Hex(0xFFFFFF, 0.9f), 0, {{0.8f, 35, 0.7f, 0.1f, Hex(0xF6E2B3), Hex(0xEFD59C)}}, 0.55f, Hex(0x25B5C7)};
  // 6 pine forest in morning mist
  s[6] = {Hex(0x9FD8D0), Hex(0xE4F4E8), Hex(0x4C8C6A), 0.5f, 0.28f, 0.06f, Hex(0xFFFFF2), Hex(0xFFFFFF, 0.5f), 2,
          Hex(0xFFFFFF, 0.6f), 0,
          {{0.55f, 60, 1.5f, 0.3f, Hex(0xB5DCCB), Hex(0xB0D8C6), Trees::Pine, Hex(0xA3D0BD)},
           {0.66f, 60, 1.3f, 0.3f, Hex(0x8CC3A8), Hex(0x84BCA0), Trees::Pine, Hex(0x78B394)},
           {0.8f, 60, 1.1f, 0.3f, Hex(0x5E9E7C), Hex(0x4E8C6B), Trees::Pine, Hex(0x4B8868)}}};
  // 7 desert dunes
  s[7] = {Hex(0xF6A96B), Hex(0xFCE3B6), Hex(0xE2A663), 0.65f, 0.25f, 0.08f, Hex(0xFFF6DA), Hex(0xFFD9A0, 0.55f), 0,
          {}, 0,
          {{0.55f, 90, 1.0f, 0.05f, Hex(0xF3C68E), Hex(0xEDBB80)},
           {0.66f, 120, 0.8f, 0.05f, Hex(0xE9B274), Hex(0xDFA466)},
           {0.8f, 140, 0.6f, 0.05f, Hex(0xDB9C5C), Hex(0xCC8B4E)}}};
  // 8 snowy peaks
  s[8] = {Hex(0x8CC8F2), Hex(0xE6F4FF), Hex(0xCBDDF0), 0.72f, 0.18f, 0.05f, Hex(0xFFFFFF), Hex(0xFFFFFF, 0.5f), 2,
          Hex(0xFFFFFF, 0.8f), 0,
          {{0.5f, 300, 2.2f, 0.9f, Hex(0xB7CDE6), Hex(0xA9C1DD), Trees::None, {}, 150},
           {0.64f, 220, 1.6f, 0.8f, Hex(0x94B1D6), Hex(0x87A6CE), Trees::None, {}, 110},
           {0.82f, 80, 0.8f, 0.2f, Hex(0xEEF5FC), Hex(0xDCE8F6), Trees::Pine, Hex(0x6E92B8)}}};
  s[8].sprinkle = Sprinkle::Snow;
  s[8].sprinkle_color = Hex(0xFFFFFF, 0.8f);
  s[8].sprinkle_count = 260;
  // 9 mirror lake
  s[9] = {Hex(0x78B9E8), Hex(0xDDF1FA), Hex(0x5B9BC2), 0.25f, 0.16f, 0.045f, Hex(0xFFFCEB), Hex(0xFFF8DA, 0.45f), 4,
          Hex(0xFFFFFF, 0.85f), 0,
          {{0.5f, 250, 1.8f, 0.8f, Hex(0x88A9C9), Hex(0x7C9FC1), Trees::None, {}, 130},
           {0.57f, 70, 1.4f, 0.3f, Hex(0x5F9C78), Hex(0x558E6C), Trees::Pine, Hex(0x4A8462)}},
          0.58f, Hex(0x3E86A8)};
  // 10 pastel waves
  s[10] = {Hex(0xA8E6CF), Hex(0xDCEDC1), Hex(0x9AD0EC), -1, 0, 0, {}, {}, 0, {}, 0, {}};
  s[10].pattern = Pattern::Waves;
  s[10].pattern_color = Hex(0xFFFFFF, 0.22f);
  // 11 bokeh dream
  s[11] = {Hex(0x6A5ACD), Hex(0xD68FD6), Hex(0xFFB8C6), -1, 0, 0, {}, {}, 0, {}, 0, {}};
  s[11].sprinkle = Sprinkle::Bokeh;
  s[11].sprinkle_color = Hex(0xFFFFFF, 0.12f);
  s[11].sprinkle_count = 45;
  // 12 autumn hills
  s[12] = {Hex(0xF7C873), Hex(0xFCE9C2), Hex(0xC8693A), 0.25f, 0.3f, 0.06f, Hex(0xFFF6DC), Hex(0xFFE3A0, 0.5f), 3,
           Hex(0xFFF7E8, 0.8f), 0,
           {{0.56f, 100, 1.4f, 0.3f, Hex(0xE9B07A), Hex(0xE2A26C)},
            {0.66f, 110, 1.1f, 0.25f, Hex(0xD98A4E), Hex(0xCF7C42), Trees::Round, Hex(0xC4532E)},
            {0.8f, 90, 0.8f, 0.2f, Hex(0xB9683A), Hex(0xA85A30), Trees::Round, Hex(0xE08A2E)}}};
  // 13 under the sea
  s[13] = {Hex(0x4FC3D9), Hex(0x1F8FB0), Hex(0x0E5A7E), -1, 0, 0, {}, {}, 0, {}, 0,
           {{0.84f, 80, 1.2f, 0.3f, Hex(0xE6CF97), Hex(0xD4B97E)}}};
  // Faint rays from above the picture, together with the bubbles, give the look of light falling
  // through water.
  s[13].pattern = Pattern::Rays;
  s[13].pattern_color = Hex(0xFFFFFF, 0.08f);
  s[13].sprinkle = Sprinkle::Bubbles;
  s[13].sprinkle_color = Hex(0xFFFFFF, 0.35f);
  s[13].sprinkle_count = 70;
  // 14 cherry blossom
  s[14] = {Hex(0xF9C6D3), Hex(0xFFF0F3), Hex(0xB8D98E), 0.7f, 0.2f, 0.05f, Hex(0xFFFFFF), Hex(0xFFE4EC, 0.6f), 3,
           Hex(0xFFFFFF, 0.8f), 0,
           {{0.58f, 90, 1.5f, 0.3f, Hex(0xF3B6C8), Hex(0xEFAABD), Trees::Round, Hex(0xF49AB5)},
            {0.7f, 100, 1.1f, 0.25f, Hex(0xB5D88E), Hex(0x9ECB78), Trees::Round, Hex(0xF7A8C0)},
            {0.85f, 70, 0.8f, 0.2f, Hex(0x98C96F), Hex(0x82B85E)}}};
  s[14].sprinkle = Sprinkle::Petals;
  s[14].sprinkle_color = Hex(0xFFB7CB, 0.9f);
  s[14].sprinkle_count = 120;
  // 15 aurora
  s[15] = {Hex(0x0D1B3E), Hex(0x1D3A66), Hex(0x0F2340), -1, 0, 0, {}, {}, 0, {}, 260,
           {{0.66f, 140, 1.6f, 0.7f, Hex(0x2B4A74), Hex(0x223D63), Trees::None, {}, 90},
            {0.8f, 80, 1.0f, 0.3f, Hex(0xDDE8F5), Hex(0xC6D6EA), Trees::Pine, Hex(0x15284A)}}};
  s[15].aurora = true;
  // 16 candy dots
  s[16] = {Hex(0xFFD3B6), Hex(0xFFAAA5), Hex(0xFF8B94), -1, 0, 0, {}, {}, 0, {}, 0, {}};
  s[16].pattern = Pattern::Dots;
  s[16].pattern_color = Hex(0xFFFFFF, 0.25f);
  // 17 above the clouds
  s[17] = {Hex(0x4A90D9), Hex(0xA9D4F5), Hex(0xFFFFFF), 0.75f, 0.2f, 0.06f, Hex(0xFFFBE8), Hex(0xFFF2C0, 0.6f), 4,
           Hex(0xFFFFFF, 0.9f), 0,
           {{0.6f, 70, 3.0f, 0.15f, Hex(0xF1F7FD), Hex(0xE2EEF9)},
            {0.72f, 80, 2.4f, 0.15f, Hex(0xFFFFFF), Hex(0xEAF2FA)},
            {0.86f, 80, 2.0f, 0.15f, Hex(0xFFFFFF), Hex(0xF4F8FC)}}};
  // 18 the title: rainbow over green hills
  s[18] = s[1];
  // The title starts as a copy of scene 1, so a change to that scene's colours or hills changes
  // the title too.
  s[18].rainbow = true;
  s[18].clouds = 5;
  // Done after the title is copied, so that it gets a seed of its own: scene 1 has 138 and the
  // title 767. The same hills therefore take different outlines in the two pictures.
  for (int i = 0; i < 19; ++i) s[i].seed = 101 + 37 * i;
  return s;
}

}  // namespace

// Renders the scenes in parallel. Each job only reads its scene and writes its own canvas and
// file, so the jobs need no lock. The result of each write goes back to ParallelFor.
bool MakeBackgrounds(const GroupContext& ctx) {
  auto scenes = Scenes();
  return ParallelFor(static_cast<int>(scenes.size()), [&](int i) {
    Canvas c = Render(scenes[i]);
    // The title picture goes among the resources under a fixed name; the others become Bg00.jpg to
    // Bg17.jpg in the shipped folder.
    if (i == 18) return WriteJpeg(c, ctx.Resource("Title/Background.jpg"), 88);
    char name[16];
    std::snprintf(name, sizeof name, "Bg%02d.jpg", i);
    return WriteJpeg(c, ctx.out / "shipped" / name, 88);
  });
}

}  // namespace media
