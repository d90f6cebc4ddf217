#pragma once
// Turns Text components into textures. Each character is drawn with the face the
// measurer picks for it (Latin, Chinese, colour emoji), so one label mixes scripts the
// way it was measured. Glyphs are cached per face, character, style and pixel size;
// a label's texture is kept while the label is drawn and rebuilt only when what it
// shows (text, size, colour, wrap width, alignment, pixel scale) changes.

#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>

#include "engine/geometry.h"
#include "engine/sdl/ttf_text_measurer.h"
#include "engine/text.h"

namespace engine::sdl {

struct LabelTexture {
  SDL_Texture* fill = nullptr;        // the text in its colours
  SDL_Texture* silhouette = nullptr;  // its shape in white, for outline and shadow
  int width_px = 0, height_px = 0;
  // The block's lines in canvas units (unscaled).
  float block_width = 0, block_height = 0;
};

class SdlTextPainter {
 public:
  SdlTextPainter(SDL_Renderer* renderer, std::shared_ptr<TtfTextMeasurer> measurer);
  ~SdlTextPainter();
  SdlTextPainter(const SdlTextPainter&) = delete;
  SdlTextPainter& operator=(const SdlTextPainter&) = delete;

  // The label's texture at pixels_per_unit; null when it shows nothing.
  const LabelTexture* Label(const Text& text, float pixels_per_unit);
  // The white silhouette of a label, made on first use.
  SDL_Texture* Silhouette(const Text& text, float pixels_per_unit);
  // Drops labels not drawn since the previous call (call once per frame).
  void EndFrame();

  // Labels rendered since start (a cache hit does not count).
  int64_t LabelRenders() const { return label_renders_; }
  size_t CachedLabels() const { return labels_.size(); }

  // The label as an RGBA surface (what the texture is made from); for tests and tools.
  SDL_Surface* RenderLabelSurface(const Text& text, float pixels_per_unit, float& block_width,
                                  float& block_height);

 private:
  struct Entry {
    std::string signature;
    LabelTexture texture;
    SDL_Surface* surface = nullptr;  // kept until the silhouette is made
    bool used = true;
  };
  using GlyphKey = std::tuple<TTF_Font*, char32_t, int, int>;  // face, char, style, px

  SDL_Surface* Glyph(const GlyphFace& face, char32_t c, int style, int pixel_size);
  // What the label's texture depends on, written into `out` (a buffer kept between
  // frames, so that checking an unchanged label allocates nothing).
  static void Signature(const Text& text, float pixels_per_unit, std::string& out);
  void Release(Entry& entry);

  SDL_Renderer* renderer_;
  std::shared_ptr<TtfTextMeasurer> measurer_;
  std::map<GlyphKey, SDL_Surface*> glyphs_;
  std::unordered_map<const Text*, Entry> labels_;
  int64_t label_renders_ = 0;
  std::string signature_;  // scratch for Label()
};

}  // namespace engine::sdl
