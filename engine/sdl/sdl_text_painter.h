#pragma once
// Turns Text components into textures. Each piece of a line is drawn as the runs the
// measurer shapes it into (one face, direction and script each, in visual order), so
// one label mixes scripts the way it was measured. A label's texture is kept while the
// label is drawn and rebuilt only when what it shows (text, size, colour, wrap or
// ellipsis width, alignment, pixel scale) changes.

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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

// One run as a label's texture shows it.
struct DrawnRun {
  std::string text;  // logical order
  TTF_Font* font = nullptr;
  bool rtl = false;
  int line = 0;
  float left = 0, width = 0;  // pixels from the texture's left edge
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

  // The runs of the label's texture, left to right on each line; null when the label
  // was not drawn in the last frame.
  const std::vector<DrawnRun>* DrawnRuns(const Text& text) const;

  // The label as an RGBA surface (what the texture is made from); for tests and tools.
  SDL_Surface* RenderLabelSurface(const Text& text, float pixels_per_unit, float& block_width,
                                  float& block_height, std::vector<DrawnRun>* drawn = nullptr);

 private:
  struct Entry {
    std::string signature;
    LabelTexture texture;
    SDL_Surface* surface = nullptr;  // kept until the silhouette is made
    std::vector<DrawnRun> drawn;
    bool used = true;
  };

  // The run in white (text faces) or its colours (the emoji face), width_px wide.
  SDL_Surface* RenderRun(const ShapedRun& run, int style, float width_px);
  // What the label's texture depends on, written into `out` (a buffer kept between
  // frames, so that checking an unchanged label allocates nothing).
  static void Signature(const Text& text, float pixels_per_unit, std::string& out);
  void Release(Entry& entry);

  SDL_Renderer* renderer_;
  std::shared_ptr<TtfTextMeasurer> measurer_;
  std::unordered_map<const Text*, Entry> labels_;
  int64_t label_renders_ = 0;
  std::string signature_;  // scratch for Label()
};

}  // namespace engine::sdl
