// Tile pictures and flags from the colour emoji font (Noto Color Emoji): each tile
// subject drawn on the ivory tile face, the face-down cover, the shadow, and one flag
// per ISO 3166-1 country from its regional-indicator pair.

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/canvas.h"
#include "tools/media_group.h"
#include "tools/outline_mask.h"

namespace media {
namespace {

constexpr int kTile = 128;
constexpr float kRadius = 24;  // the art's one corner radius
// The pixel size of the font's colour bitmaps. The font is opened at this size, and MakeFlags
// judges the width of a flag by it.
constexpr int kEmojiStrike = 109;

// Subjects with outlines of their own: animals, fruit and vegetables, things.
// Their order is the name order Pa_00 ... Pa_71.
const char32_t kSubjects[] = {
    0x1F418, 0x1F992, 0x1F42A, 0x1F407, 0x1F422, 0x1F419, 0x1F980, 0x1F40C, 0x1F98B, 0x1F41D, 0x1F41E, 0x1F42C,
    0x1F433, 0x1F420, 0x1F986, 0x1F989, 0x1F427, 0x1F99C, 0x1F9A9, 0x1F413, 0x1F994, 0x1F998, 0x1F995, 0x1F996,
    0x1F9A5, 0x1F999, 0x1F40A, 0x1F438, 0x1F416, 0x1F404, 0x1F98F, 0x1F401, 0x1F991, 0x1F41B, 0x1F99A, 0x1F43F,
    0x1F34C, 0x1F347, 0x1F349, 0x1F34D, 0x1F352, 0x1F353, 0x1F350, 0x1F955, 0x1F33D, 0x1F344, 0x1F966, 0x1F346,
    0x1F951, 0x1F34E, 0x1F388, 0x1F3B8, 0x1F3BA, 0x1F680, 0x1F6B2, 0x23F0,  0x1F511, 0x1F3A9, 0x1F451, 0x1F514,
    0x1F4A1, 0x26F5,  0x1F697, 0x1F366, 0x1F9C1, 0x1F355, 0x1F36D, 0x1F335, 0x1F33B, 0x1F341, 0x1F334, 0x2693,
};
// Adding or removing a subject stops the build until this count is changed too. 72 leaves 2 when
// divided by 5 and 7 when divided by 13.
static_assert(sizeof(kSubjects) / sizeof(kSubjects[0]) == 72, "the set is neither a multiple of 5 nor of 13");

// Every ISO 3166-1 alpha-2 code.
constexpr const char* kCountries =
    "AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ BR BS BT BV BW BY "
    "BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI FJ FK "
    "FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IQ IR "
    "IS IT JE JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK "
    "ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM "
    "PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV SX SY SZ TC TD TF "
    "TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS YE YT ZA ZM ZW";

// UTF-8 in one to four bytes by the size of the code point: U+23F0 becomes E2 8F B0 and U+1F418
// becomes F0 9F 90 98. The input is not checked for being a valid code point.
std::string Utf8(const std::vector<char32_t>& cps) {
  std::string s;
  for (char32_t c : cps) {
    if (c < 0x80) s += static_cast<char>(c);
    else if (c < 0x800) s += static_cast<char>(0xC0 | (c >> 6)), s += static_cast<char>(0x80 | (c & 63));
    else if (c < 0x10000)
      s += static_cast<char>(0xE0 | (c >> 12)), s += static_cast<char>(0x80 | ((c >> 6) & 63)), s += static_cast<char>(0x80 | (c & 63));
    else
      s += static_cast<char>(0xF0 | (c >> 18)), s += static_cast<char>(0x80 | ((c >> 12) & 63)),
          s += static_cast<char>(0x80 | ((c >> 6) & 63)), s += static_cast<char>(0x80 | (c & 63));
  }
  return s;
}

// The shaped text (one glyph, or a ligature such as a flag) cropped to its ink.
bool RenderEmoji(TTF_Font* font, const std::string& text, Canvas& out, int& glyph_width) {
  SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
  if (!rendered) return false;
  // RGBA32 means the bytes R, G, B, A in memory on any host, which the pixel loop relies on. The
  // conversion makes a new surface, so the first can be freed at once.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(rendered);
  if (!s) return false;
  // The width before cropping, which MakeFlags needs to tell one glyph from two.
  glyph_width = s->w;
  // The box starts inside out, so the first inked pixel sets all four sides; x1 still at -1
  // afterwards means that there was no ink.
  int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
  Canvas full(s->w, s->h);
  for (int y = 0; y < s->h; ++y) {
    // Rows are stepped by pitch, in bytes, as a surface may pad its rows beyond 4 * w.
    auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      Rgba p{row[4 * x] / 255.0f, row[4 * x + 1] / 255.0f, row[4 * x + 2] / 255.0f, row[4 * x + 3] / 255.0f};
      full.At(x, y) = p;
      // Alpha counts as ink from 6 of 255 upwards, so almost invisible fringe pixels do not widen
      // the crop.
      if (p.a > 0.02f) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  }
  SDL_FreeSurface(s);
  if (x1 < 0) return false;
  // Both bounds are inclusive: ink in columns 10 to 12 gives a width of 3.
  out = Canvas(x1 - x0 + 1, y1 - y0 + 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) out.At(x - x0, y - y0) = full.At(x, y);
  return true;
}

// Fits a picture into a box (keeping its shape) centred at (cx, cy).
void DrawFitted(Canvas& dst, const Canvas& src, float cx, float cy, float box_w, float box_h) {
  // The tighter side decides: 136 x 128 in a box of 88 x 84 scales by about 0.647 to 88 x 83. The
  // sizes below are kept at 1 or more, so a very thin picture does not vanish.
  float scale = std::min(box_w / src.Width(), box_h / src.Height());
  int w = std::max(1, static_cast<int>(std::lround(src.Width() * scale)));
  int h = std::max(1, static_cast<int>(std::lround(src.Height() * scale)));
  dst.Draw(src.Resized(w, h), static_cast<int>(std::lround(cx - w / 2.0f)), static_cast<int>(std::lround(cy - h / 2.0f)));
}

// A tile seen from the front: a body with a deeper bottom edge, a face, a bright rim.
Canvas TileBody(Rgba face_top, Rgba face_bottom, Rgba edge, Rgba rim) {
  Canvas c(kTile, kTile);
  // The body has a margin of 2 pixels, so it spans 2 to 126 both ways.
  const float half = kTile / 2.0f - 2, depth = 7;
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      float px = x + 0.5f, py = y + 0.5f;
      float body = RoundedRectDistance(px, py, kTile / 2.0f, kTile / 2.0f, half, half, kRadius);
      // The face is shifted up and made shorter, so it spans 3 to 118 vertically. That leaves 1
      // pixel of edge colour at the top and 8 at the bottom, which reads as thickness.
      float face = RoundedRectDistance(px, py, kTile / 2.0f, kTile / 2.0f - depth / 2, half - 1, half - depth / 2 - 1, kRadius - 1);
      // The distance is negative inside the shape. This turns it into pixel coverage for a smooth
      // edge: 1 from half a pixel inside, 0.5 on the outline, 0 from half a pixel outside.
      float body_cover = std::clamp(0.5f - body, 0.0f, 1.0f);
      if (body_cover <= 0) continue;
      c.Blend(x, y, edge, body_cover);
      float face_cover = std::clamp(0.5f - face, 0.0f, 1.0f);
      Rgba f = Mix(face_top, face_bottom, Smooth(0, kTile, py));
      // A soft bright rim just inside the face's edge.
      f = Mix(f, rim, 0.55f * (1 - Smooth(0, 5, -face)));
      // The face goes over the edge colour already laid down, so its soft border mixes with the
      // edge and not with transparency.
      c.Blend(x, y, f, face_cover);
    }
  return c;
}

Canvas Face() { return TileBody(Hex(0xFFFBF0), Hex(0xF6E7C8), Hex(0xD9B98A), Hex(0xFFFFFF)); }

Canvas Cover() {
  Canvas c = TileBody(Hex(0x5CC8F0), Hex(0x2F8BD8), Hex(0x1F5FA8), Hex(0xB8ECFF));
  // A diamond lattice and a four-point sparkle in the middle.
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      // Keeps the pattern off the half-covered pixels of the outline and off the bottom 13 rows,
      // where the edge shows.
      if (c.At(x, y).a < 0.99f || y > kTile - 14) continue;
      // x + y and x - y are constant along the two diagonals, so each gives one set of lines, 22
      // apart in that sum. Adding 1000 keeps x - y positive, since fmod of a negative number is
      // negative.
      float u = std::fmod(x + y + 1000.0f, 22.0f), v = std::fmod(x - y + 1000.0f, 22.0f);
      float line = std::min({std::abs(u - 11), std::abs(v - 11)});
      if (line < 1.2f) c.Blend(x, y, Hex(0xFFFFFF, 0.16f));
      float dx = std::abs(x + 0.5f - 64), dy = std::abs(y + 0.5f - 60);
      // Reaches 1 at 30 pixels along either axis. The exponent below 1 pulls the sides inwards: 10
      // pixels out both ways already gives about 1.03, outside the star.
      float star = std::pow(dx / 30, 0.6f) + std::pow(dy / 30, 0.6f);
      c.Blend(x, y, Hex(0xFFFFFF, 0.95f), std::clamp((1.0f - star) * 12, 0.0f, 1.0f));
    }
  return c;
}

Canvas Shadow() {
  Canvas c(kTile, kTile);
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      // The half size of 54 leaves 10 pixels on each side for the blur to spread into.
      float d = RoundedRectDistance(x + 0.5f, y + 0.5f, 64, 64, 54, 54, kRadius);
      c.At(x, y) = {0.08f, 0.06f, 0.12f, std::clamp(0.5f - d, 0.0f, 1.0f) * 0.55f};
    }
  return c.Blurred(5);
}

// Returns null after printing the reason if the font can't be opened; otherwise the caller has to
// close it. SDL_ttf must already be initialised.
TTF_Font* OpenEmoji(const GroupContext& ctx) {
  std::string path = ctx.args.empty() ? "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf" : ctx.args[0];
  TTF_Font* font = TTF_OpenFont(path.c_str(), kEmojiStrike);
  if (!font) std::fprintf(stderr, "quellor-media: cannot open %s: %s\n", path.c_str(), TTF_GetError());
  return font;
}

// Colour weighted by alpha, so fully transparent pixels compare as equal whatever colour they
// hold.
std::array<double, 3> Rgb(const Canvas& c, int x, int y) {
  const Rgba& p = c.At(x, y);
  return {p.r * p.a, p.g * p.a, p.b * p.a};
}

}  // namespace

// args: the emoji font.
bool MakeTiles(const GroupContext& ctx) {
  TTF_Font* font = OpenEmoji(ctx);
  if (!font) return false;
  // Serves twice: as the background copied for each tile and as the blank that OutlineMask
  // compares the finished tile with.
  Canvas face = Face();
  bool ok = WritePng(face, ctx.Resource("Tiles/Pa_Face.png")) && WritePng(Cover(), ctx.Resource("Tiles/Pa_Cover.png")) &&
            WritePng(Shadow(), ctx.Resource("Tiles/Pa_Shadow.png")) &&
            WritePng(TileBody(Hex(0xFFFFFF), Hex(0xE4E7EE), Hex(0xB8BDCB), Hex(0xFFFFFF)), ctx.Resource("Gallery/Tile.png"));
  std::vector<std::vector<bool>> masks;
  int index = 0;
  for (char32_t subject : kSubjects) {
    Canvas emoji;
    int glyph_width = 0;
    if (!RenderEmoji(font, Utf8({subject}), emoji, glyph_width)) {
      std::fprintf(stderr, "quellor-media: no emoji U+%X\n", static_cast<unsigned>(subject));
      ok = false;
      continue;
    }
    Canvas tile = face;
    // A faint drop under the picture lifts it off the face.
    Canvas lift(kTile, kTile);
    DrawFitted(lift, emoji, 64, 62, 88, 84);
    // The shadow takes only the shape of the picture: its alpha at a quarter strength, in one
    // brown tone. It is blurred and drawn 2 pixels lower, before the picture, so that it shows
    // only around it.
    Canvas drop(kTile, kTile);
    for (int y = 0; y < kTile; ++y)
      for (int x = 0; x < kTile; ++x) drop.At(x, y) = {0.35f, 0.25f, 0.1f, lift.At(x, y).a * 0.25f};
    tile.Draw(drop.Blurred(2.5f), 0, 2);
    tile.Draw(lift, 0, 0);
    char name[32];
    std::snprintf(name, sizeof name, "Tiles/Pa_%02d.png", index);
    // The write stands before ok, so an earlier failure does not stop later tiles from being
    // written.
    ok = WritePng(tile, ctx.Resource(name)) && ok;
    // The mask is taken from the finished tile, so the drop shadow counts too where it changes the
    // face enough.
    auto mask = OutlineMask(kTile, kTile, [&](int x, int y) { return Rgb(tile, x, y); }, [&](int x, int y) { return Rgb(face, x, y); });
    // Comparing with the earlier masks alone covers each pair once. A match is reported and fails
    // the run, but the loop goes on, so one run shows all the clashes.
    for (size_t j = 0; j < masks.size(); ++j)
      if (Overlap(mask, masks[j]) > kSameOutline) {
        std::fprintf(stderr, "quellor-media: tiles %zu and %d have the same outline\n", j, index);
        ok = false;
      }
    // Masks and index advance together, and a subject that could not be rendered advances neither,
    // so j in the message above is the number in a tile's file name.
    masks.push_back(mask);
    ++index;
  }
  TTF_CloseFont(font);
  return ok;
}

bool MakeFlags(const GroupContext& ctx) {
  TTF_Font* font = OpenEmoji(ctx);
  if (!font) return false;
  bool ok = true;
  int count = 0;
  std::string codes = kCountries;
  // Each code takes three characters with its space. Testing at + 1 lets in the last code, which
  // has no space after it.
  for (size_t at = 0; at + 1 < codes.size(); at += 3) {
    char a = codes[at], b = codes[at + 1];
    // The regional indicators follow the alphabet from U+1F1E6 for A, so DE becomes U+1F1E9
    // U+1F1EA, which the font joins into one flag.
    std::string text = Utf8({0x1F1E6 + static_cast<char32_t>(a - 'A'), 0x1F1E6 + static_cast<char32_t>(b - 'A')});
    Canvas flag;
    // Filled in by RenderEmoji, which therefore has to come first in the condition. The limit is
    // 163.5 pixels.
    int glyph_width = 0;
    // A pair the font has no flag for would come out as two letters side by side.
    if (!RenderEmoji(font, text, flag, glyph_width) || glyph_width > 1.5 * kEmojiStrike) {
      std::fprintf(stderr, "quellor-media: no flag for %c%c\n", a, b);
      ok = false;
      continue;
    }
    Canvas out(128, 96);
    DrawFitted(out, flag, 64, 48, 124, 92);
    // Adding 32 turns an ASCII capital into its small letter: DE is written as flags/de.png.
    std::string name = std::string("flags/") + static_cast<char>(a + 32) + static_cast<char>(b + 32) + ".png";
    ok = WritePng(out, ctx.Resource(name)) && ok;
    ++count;
  }
  TTF_CloseFont(font);
  // Counts the flags that were drawn, so it catches a code dropped from the table, which the loop
  // itself would not notice.
  if (count != 249) std::fprintf(stderr, "quellor-media: %d flags, expected 249\n", count);
  return ok && count == 249;
}

}  // namespace media
