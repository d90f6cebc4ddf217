/*
 * Derives each level from its number alone: tile count, shape, picture and the order of its cells.
 * Shape draws a rough mask with FamilyMask and FitCount corrects it to the exact count; PairOrder
 * passes the mask to the game's generator, and Level_Text writes the result as INI text and caches
 * it. All randomness comes from LevelSeed, so changing a constant, a salt or the order of draws
 * changes existing levels.
 */
#include "server/level_catalogue.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/ini_file.h"
#include "common/random_source.h"
#include "core/zuvo.h"
#include "server/picture_maker.h"

namespace quellor::server {
namespace {

constexpr int kSize = 10;

// The SplitMix64 step. Each operation can be undone, so different inputs give different outputs.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53: the result is at
// least 0 and below 1.
double Unit(uint64_t h) { return static_cast<double>(h >> 11) / 9007199254740992.0; }

// Capital letters on a 5 x 5 grid; each pixel becomes a 2 x 2 block of the board.
constexpr std::array<const char*, 26> kLetters = {
    " ### #   #######   ##   #",     // A
    "#### #   ##### #   ##### ",     // B
    " #####    #    #     ####",     // C
    "#### #   ##   ##   ##### ",     // D
    "######    #### #    #####",     // E
    "######    #### #    #    ",     // F
    " #####    #  ###   # ####",     // G
    "#   ##   #######   ##   #",     // H
    "#####  #    #    #  #####",     // I
    "    #    #    ##   # ### ",     // J
    "#   ##  # ###  #  # #   #",     // K
    "#    #    #    #    #####",     // L
    "#   ### ### # ##   ##   #",     // M
    "#   ###  ## # ##  ###   #",     // N
    " ### #   ##   ##   # ### ",     // O
    "#### #   ##### #    #    ",     // P
    " ### #   ## # ##  #  ## #",     // Q
    "#### #   ##### #  # #   #",     // R
    " #####     ###     ##### ",     // S
    "#####  #    #    #    #  ",     // T
    "#   ##   ##   ##   # ### ",     // U
    "#   ##   # # #  # #   #  ",     // V
    "#   ##   ## # ## # # # # ",     // W
    "#   # # #   #   # # #   #",     // X
    "#   # # #   #    #    #  ",     // Y
    "#####   #   #   #   #####",     // Z
};

bool LetterPixel(int letter, int px, int py) {
  const char* glyph = kLetters[static_cast<size_t>(letter)];
  // A glyph string shorter than 25 characters reads as blank at its end.
  const size_t n = std::char_traits<char>::length(glyph);
  const size_t i = static_cast<size_t>(py * 5 + px);
  return i < n && glyph[i] == '#';
}

// The families whose masks FamilyMask draws as left-right mirror images; FitCount relies on that
// to keep them so.
bool Symmetric(ShapeFamily f) {
  return f == ShapeFamily::Symmetric || f == ShapeFamily::Ring || f == ShapeFamily::Heart;
}

TBoard_Mask FamilyMask(ShapeFamily family, int target, uint64_t seed) {
  TBoard_Mask mask(kSize, kSize);
  // Each draw advances seed, so the results depend on the order of the calls.
  auto random = [&seed] { return Unit(seed = Mix(seed)); };
  switch (family) {
    case ShapeFamily::Symmetric: {
      // Each of the 50 left cells sets a mirrored pair, so target 60 gives about 60 tiles. Target
      // 8 is raised to a fill of 0.2, about 20 tiles, which FitCount trims.
      const double fill = std::clamp(target / 100.0, 0.2, 1.0);
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize / 2; ++x)
          if (random() < fill) {
            mask.Set(x, y, true);
            mask.Set(kSize - 1 - x, y, true);
          }
      break;
    }
    case ShapeFamily::Ring: {
      // outer makes the ring's area equal target: inner 1 and target 60 give about 4.5. The
      // innermost cells lie 0.71 from the centre, so a smaller inner leaves no hole.
      const double inner = target >= 60 ? 1.0 + random() * 1.5 : random() * 1.2;
      const double outer = std::sqrt(target / 3.14159265 + inner * inner);
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
          const double d = std::hypot(x - 4.5, y - 4.5);
          if (d >= inner && d <= outer) mask.Set(x, y, true);
        }
      break;
    }
    case ShapeFamily::Heart: {
      // (u^2 + v^2 - 1)^3 - u^2 v^3 <= 0 covers about 3.7 square units.
      const double scale = std::sqrt(target / 3.7);
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
          const double u = (x - 4.5) / scale;
          // y grows downwards, so the subtraction puts the heart's lobes at the top.
          const double v = (4.8 - y) / scale;
          const double a = u * u + v * v - 1.0;
          if (a * a * a - u * u * v * v * v <= 0) mask.Set(x, y, true);
        }
      break;
    }
    case ShapeFamily::Letter: {
      const int letter = static_cast<int>(random() * 26) % 26;
      // Target plays no part here: an A lights 14 pixels, hence 56 tiles, and FitCount does the
      // rest.
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) mask.Set(x, y, LetterPixel(letter, x / 2, y / 2));
      break;
    }
    case ShapeFamily::Blobs: {
      // Two to five discs that together cover target if they do not overlap; the extra 0.3 offsets
      // some of the loss from overlaps and edges.
      const int blobs = 2 + static_cast<int>(random() * 4);
      const double radius = std::sqrt(target / (3.14159265 * blobs)) + 0.3;
      for (int b = 0; b < blobs; ++b) {
        const double cx = random() * (kSize - 1);
        const double cy = random() * (kSize - 1);
        for (int y = 0; y < kSize; ++y)
          for (int x = 0; x < kSize; ++x)
            if (std::hypot(x - cx, y - cy) <= radius) mask.Set(x, y, true);
      }
      break;
    }
  }
  return mask;
}

// Trims or grows the shape to the exact count: tiles go from the outside in and come
// from the inside out, with a little noise; symmetric shapes change by mirror pairs.
void FitCount(TBoard_Mask& mask, int target, bool symmetric, uint64_t seed) {
  double score[kSize][kSize];
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Mirrored cells share their noise and so their score.
      const int nx = symmetric ? std::min(x, kSize - 1 - x) : x;
      const uint64_t h = Mix(seed ^ (static_cast<uint64_t>(nx) << 8) ^ static_cast<uint64_t>(y));
      score[x][y] = std::hypot(x - 4.5, y - 4.5) + Unit(h) * 1.5;
    }
  auto set = [&](int x, int y, bool v) {
    mask.Set(x, y, v);
    if (symmetric) mask.Set(kSize - 1 - x, y, v);
  };
  // Removes the highest score each time. In symmetric shapes the count moves by two, so it meets
  // target exactly only because TileCount is even.
  while (mask.Count() > target) {
    int bx = -1, by = -1;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if (mask.Get(x, y) && (bx < 0 || score[x][y] > score[bx][by])) bx = x, by = y;
    set(bx, by, false);
  }
  while (mask.Count() < target) {
    int bx = -1, by = -1;
    const bool empty = mask.Count() == 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        if (mask.Get(x, y)) continue;
        const bool touches = mask.Get(x - 1, y) || mask.Get(x + 1, y) || mask.Get(x, y - 1) ||
                             mask.Get(x, y + 1);
        // New tiles must touch the shape, so growing adds no islands. An empty mask has nothing to
        // touch, and its first tile may go anywhere.
        if (!touches && !empty) continue;
        if (bx < 0 || score[x][y] < score[bx][by]) bx = x, by = y;
      }
    set(bx, by, true);
  }
}

// The salt separates the uses of one level: 1 count, 2 family, 3 mask, 4 trimming noise, 5 cell
// order.
uint64_t LevelSeed(int level, uint64_t salt) { return Mix(static_cast<uint64_t>(level) * 0x100000001B3ull ^ salt); }

}  // namespace

// A negative count gives no slots; cast directly, it would ask for a huge vector.
LevelCatalogue::LevelCatalogue(std::string picture_base, int level_count)
    : picture_base_(std::move(picture_base)), level_count_(level_count),
      texts_(static_cast<size_t>(level_count > 0 ? level_count : 0)) {}

// Rises from 8 tiles at level 1 to the full 100 at level 600, rounded down to even because tiles
// are paired: level 300 gives 53, so 52. Later levels vary between 50 and 100.
int LevelCatalogue::TileCount(int level) {
  if (level <= 600) {
    const int t = 8 + 92 * (std::max(level, 1) - 1) / 599;
    return t / 2 * 2;
  }
  return 50 + 2 * static_cast<int>(LevelSeed(level, 1) % 26);
}

LevelShape LevelCatalogue::Shape(int level) {
  const int target = TileCount(level);
  auto family = static_cast<ShapeFamily>(LevelSeed(level, 2) % 5);
  // Small targets would trim a letter beyond recognition. The change comes before the mask and the
  // symmetry flag are derived from family.
  if (family == ShapeFamily::Letter && target < 40) family = ShapeFamily::Symmetric;
  LevelShape shape{family, FamilyMask(family, target, LevelSeed(level, 3))};
  FitCount(shape.mask, target, Symmetric(family), LevelSeed(level, 4));
  return shape;
}

std::string LevelCatalogue::PictureName(int level) {
  const int count = PictureMaker::Count();
  // Neighbouring levels land 37 names apart, wrapping at count. The product is taken in 64 bits,
  // as an int would overflow past level 58 million.
  return PictureMaker::Name(static_cast<int>((static_cast<int64_t>(level) * 37) % count));
}

std::vector<TCell> LevelCatalogue::PairOrder(int level) {
  // Every thread deals with its own model; the game's instance is not the server's.
  thread_local TZuvo zuvo;
  TBoard_Mask mask = Shape(level).mask;
  RandomSource random(LevelSeed(level, 5));
  return zuvo.Generate_Level(mask, &random);
}

// The text is built outside the lock, so a slow level does not hold up readers of others. Two
// threads may build the same level at once; the first to store wins and both return its text.
std::optional<std::string> LevelCatalogue::Level_Text(int level) {
  if (!Contains(level)) return std::nullopt;
  const size_t slot = static_cast<size_t>(level - 1);
  {
    std::lock_guard lock(mutex_);
    if (texts_[slot]) return *texts_[slot];
  }
  std::string cells;
  // Cells become one flat list: (3,4) and (3,5) give 3,4,3,5.
  for (const TCell& c : PairOrder(level)) {
    if (!cells.empty()) cells += ',';
    cells += std::to_string(c.x) + ',' + std::to_string(c.y);
  }
  IniFile doc;
  doc.SetKeyValue("Data", "Pa_ary", cells);
  doc.SetKeyValue("Data", "Url", picture_base_);
  doc.SetKeyValue("Data", "Png", PictureName(level));
  auto text = std::make_shared<const std::string>(doc.Get_Text());
  std::lock_guard lock(mutex_);
  if (!texts_[slot]) texts_[slot] = text;
  return *texts_[slot];
}

}  // namespace quellor::server
