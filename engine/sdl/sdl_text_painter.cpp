/*
 * Turns Text components into textures and keeps them between frames, one entry per Text address.
 * Label compares a signature of the text's look with the cached one; on a mismatch the text is
 * laid out, shaped into runs, drawn through SDL_ttf and blended onto one surface, which becomes
 * the texture. The surface stays in the entry so that Silhouette can derive the shape for shadows
 * and outlines on demand. EndFrame frees the entries not asked for since its previous call.
 */
#include "engine/sdl/sdl_text_painter.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/rect_transform.h"

namespace engine::sdl {
namespace {

constexpr int kMaxLabelPixels = 4096;

Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(Clamp01(v) * 255)); }

// Straight-alpha "over" of one run onto the label: text faces give coverage masks
// painted in the run's colour, the colour face keeps its own colours.
void BlendGlyph(SDL_Surface* dst, const SDL_Surface* glyph, int x0, int y0, Color tint, bool colored) {
  // Both surfaces must be ARGB8888, with alpha in the top byte. Pixels outside the label are
  // dropped, so a glyph that overhangs is cut.
  for (int gy = 0; gy < glyph->h; ++gy) {
    int y = y0 + gy;
    if (y < 0 || y >= dst->h) continue;
    const auto* src_row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(glyph->pixels) + gy * glyph->pitch);
    auto* dst_row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + y * dst->pitch);
    for (int gx = 0; gx < glyph->w; ++gx) {
      int x = x0 + gx;
      if (x < 0 || x >= dst->w) continue;
      Uint32 s = src_row[gx];
      float sa = static_cast<float>(s >> 24) / 255.0f * tint.a;
      // Skipping clear pixels also keeps oa above zero for the division in mix.
      if (sa <= 0) continue;
      float sr = tint.r, sg = tint.g, sb = tint.b;
      if (colored) {
        sr = static_cast<float>((s >> 16) & 255) / 255.0f;
        sg = static_cast<float>((s >> 8) & 255) / 255.0f;
        sb = static_cast<float>(s & 255) / 255.0f;
      }
      Uint32 d = dst_row[x];
      float da = static_cast<float>(d >> 24) / 255.0f;
      // Half coverage over half coverage gives 0.5 + 0.5 * 0.5 = 0.75. Dividing by this in mix
      // keeps the stored colour free of its alpha.
      float oa = sa + da * (1 - sa);
      auto mix = [&](float sc, int shift) {
        float dc = static_cast<float>((d >> shift) & 255) / 255.0f;
        return (sc * sa + dc * da * (1 - sa)) / oa;
      };
      dst_row[x] = (Uint32{ToByte(oa)} << 24) | (Uint32{ToByte(mix(sr, 16))} << 16) |
                   (Uint32{ToByte(mix(sg, 8))} << 8) | Uint32{ToByte(mix(sb, 0))};
    }
  }
}

// A tiny scale would otherwise round to size 0: 4 * 0.1 gives 1, while 20 * 1.5 gives 30.
int PixelSize(int font_size, float pixels_per_unit) {
  return std::max(1, static_cast<int>(std::lround(static_cast<float>(font_size) * pixels_per_unit)));
}

SDL_Texture* MakeTexture(SDL_Renderer* renderer, SDL_Surface* surface) {
  SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, surface);
  if (t) {
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  }
  return t;
}

}  // namespace

SdlTextPainter::SdlTextPainter(SDL_Renderer* renderer, std::shared_ptr<TtfTextMeasurer> measurer)
    : renderer_(renderer), measurer_(std::move(measurer)) {}

SdlTextPainter::~SdlTextPainter() {
  for (auto& [text, entry] : labels_) Release(entry);
}

// Cleared pointers prevent a second free, and the zeroed block width is what Label reads as
// nothing to draw.
void SdlTextPainter::Release(Entry& entry) {
  if (entry.texture.fill) SDL_DestroyTexture(entry.texture.fill);
  if (entry.texture.silhouette) SDL_DestroyTexture(entry.texture.silhouette);
  if (entry.surface) SDL_FreeSurface(entry.surface);
  entry.texture = {};
  entry.surface = nullptr;
  entry.drawn.clear();
}

// A property that changes the pixels has to be part of this key, or Label would go on returning
// the old texture. The box width counts when the text wraps or ends in an ellipsis; otherwise it
// is 0, so resizing the rectangle costs no new render.
void SdlTextPainter::Signature(const Text& text, float pixels_per_unit, std::string& out) {
  char numbers[160];
  float box_width = text.wrap || text.ellipsis ? text.Rect().Size().x : 0;
  const int n = std::snprintf(numbers, sizeof numbers, "%d|%.4f,%.4f,%.4f,%.4f|%.3f%c|%d|%d|%.4f|", text.font_size,
                              text.color.r, text.color.g, text.color.b, text.color.a, box_width,
                              text.ellipsis ? 'e' : 'w', static_cast<int>(text.alignment), text.rich_text ? 1 : 0,
                              pixels_per_unit);
  // snprintf returns the length it wanted, or a negative value on failure, so the count is limited
  // to what the buffer holds.
  out.assign(numbers, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof numbers) - 1)));
  out.append(text.GetText());
}

// The caller must free the result, which is null on failure. Drawing in white leaves the coverage
// in the alpha; BlendGlyph adds the run's colour.
SDL_Surface* SdlTextPainter::RenderRun(const ShapedRun& run, int style, float width_px) {
  measurer_->Prepare(run, style);
  SDL_Surface* rendered = TTF_RenderUTF8_Blended(run.face.font, run.text.c_str(), SDL_Color{255, 255, 255, 255});
  if (!rendered) return nullptr;
  SDL_Surface* out = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(rendered);
  if (!out) return nullptr;
  // The colour face has one strike, and a run drawn wider than it was measured is
  // narrowed to its measure: scale once, smoothly.
  int w = std::max(1, static_cast<int>(std::lround(width_px)));
  int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(out->h) * run.face.scale)));
  // One pixel of width is tolerated: a measure of 40.3 accepts 41 as it is, but 42 is scaled. If
  // scaling fails, the unscaled run is used.
  if (std::abs(w - out->w) > 1 || h != out->h) {
    SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (scaled && SDL_SoftStretchLinear(out, nullptr, scaled, nullptr) == 0) {
      SDL_FreeSurface(out);
      return scaled;
    }
    if (scaled) SDL_FreeSurface(scaled);
  }
  return out;
}

SDL_Surface* SdlTextPainter::RenderLabelSurface(const Text& text, float ppu, float& block_width,
                                                float& block_height, std::vector<DrawnRun>* drawn) {
  std::vector<TextRun> runs = text.Runs();
  TextBlock block = text.Layout(*measurer_);
  block_width = block.width;
  block_height = block.height;
  if (block.lines.empty() || block.width <= 0 || block.height <= 0) return nullptr;
  // The 2 leaves a one-pixel margin on both sides, matching the 1 that line_top and offset start
  // from: 100.2 units at 2 pixels per unit give 203. Text beyond the cap is cut.
  int w = std::min(kMaxLabelPixels, static_cast<int>(std::ceil(block.width * ppu)) + 2);
  int h = std::min(kMaxLabelPixels, static_cast<int>(std::ceil(block.height * ppu)) + 2);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return nullptr;
  SDL_FillRect(surface, nullptr, 0);

  int column = static_cast<int>(text.alignment) % 3;  // 0 left, 1 centre, 2 right
  float line_top = 1;
  int line_number = 0;
  for (const TextLine& line : block.lines) {
    // A 120-unit line centred in a 200-unit block at 2 pixels per unit starts at 1 + 80 * 2 * 0.5
    // = 81.
    float offset = 1 + (block.width - line.width) * ppu * (column == 0 ? 0.0f : column == 1 ? 0.5f : 1.0f);
    // One baseline per line: the tallest run's ascent below the line's top.
    float ascent = 0;
    for (const TextPiece& piece : line.pieces)
      ascent = std::max(ascent, measurer_->Ascent(PixelSize(runs[piece.run].size, ppu)));
    float baseline = line_top + ascent;
    for (const TextPiece& piece : line.pieces) {
      const TextRun& run = runs[piece.run];
      int px = PixelSize(run.size, ppu);
      int style = (run.bold ? TTF_STYLE_BOLD : 0) | (run.italic ? TTF_STYLE_ITALIC : 0);
      std::vector<ShapedRun> shaped = measurer_->Shape(piece.text, px, style);
      // Hinting at the drawn size differs a little from the measured widths: a piece
      // drawn wider than it was laid out is narrowed to its measure.
      float wide = 0;
      for (const ShapedRun& r : shaped) wide += r.width;
      // Runs 104 pixels wide in a piece laid out at 100 get a factor of about 0.96; narrower ones
      // keep 1 and are not stretched.
      float fit = wide > 0 && piece.width > 0 ? std::min(1.0f, piece.width * ppu / wide) : 1.0f;
      float pen = offset + piece.x * ppu;
      for (const ShapedRun& r : shaped) {
        if (!r.face.font || r.width <= 0) continue;
        const float width_px = r.width * fit;
        if (SDL_Surface* picture = RenderRun(r, style, width_px)) {
          // The ascent is scaled along with its face, so runs from different faces meet on the
          // line's baseline.
          float top = baseline - static_cast<float>(TTF_FontAscent(r.face.font)) * r.face.scale;
          BlendGlyph(surface, picture, static_cast<int>(std::lround(pen)), static_cast<int>(std::lround(top)),
                     run.color, r.face.color);
          SDL_FreeSurface(picture);
        }
        if (drawn) drawn->push_back(DrawnRun{r.text, r.face.font, r.rtl, line_number, pen, width_px});
        pen += width_px;
      }
    }
    line_top += line.height * ppu;
    ++line_number;
  }
  return surface;
}

// The pointer is borrowed and lasts until the entry is dropped; a new render replaces the runs
// behind it.
const std::vector<DrawnRun>* SdlTextPainter::DrawnRuns(const Text& text) const {
  auto it = labels_.find(&text);
  return it == labels_.end() ? nullptr : &it->second.drawn;
}

const LabelTexture* SdlTextPainter::Label(const Text& text, float ppu) {
  Signature(text, ppu, signature_);
  Entry& entry = labels_[&text];
  entry.used = true;
  // An unchanged text that gave no surface has block width 0 and returns null without another try.
  // If just the texture failed, the width is positive and the label is rendered again. A Text
  // asked for at two scales in turn would render each time, as it has one entry.
  if (entry.signature == signature_ && (entry.texture.fill || entry.texture.block_width <= 0))
    return entry.texture.fill ? &entry.texture : nullptr;
  Release(entry);
  entry.signature = signature_;
  ++label_renders_;
  float bw = 0, bh = 0;
  SDL_Surface* surface = RenderLabelSurface(text, ppu, bw, bh, &entry.drawn);
  if (!surface) return nullptr;
  entry.texture.block_width = bw;
  entry.texture.block_height = bh;
  entry.texture.width_px = surface->w;
  entry.texture.height_px = surface->h;
  entry.texture.fill = MakeTexture(renderer_, surface);
  entry.surface = surface;
  return entry.texture.fill ? &entry.texture : nullptr;
}

SDL_Texture* SdlTextPainter::Silhouette(const Text& text, float ppu) {
  // Label goes first so that the kept surface matches the current text and scale.
  if (!Label(text, ppu)) return nullptr;
  Entry& entry = labels_[&text];
  if (entry.texture.silhouette || !entry.surface) return entry.texture.silhouette;
  SDL_Surface* shape = SDL_ConvertSurfaceFormat(entry.surface, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!shape) return nullptr;
  for (int y = 0; y < shape->h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(shape->pixels) + y * shape->pitch);
    // Turns the colour white and keeps the alpha. Colour modulation multiplies, so white takes on
    // the effect's exact colour.
    for (int x = 0; x < shape->w; ++x) row[x] |= 0x00FFFFFFu;
  }
  entry.texture.silhouette = MakeTexture(renderer_, shape);
  SDL_FreeSurface(shape);
  return entry.texture.silhouette;
}

void SdlTextPainter::EndFrame() {
  for (auto it = labels_.begin(); it != labels_.end();) {
    if (!it->second.used) {
      Release(it->second);
      it = labels_.erase(it);
    } else {
      // The label has to be asked for again before the next call to be kept.
      it->second.used = false;
      ++it;
    }
  }
}

}  // namespace engine::sdl
