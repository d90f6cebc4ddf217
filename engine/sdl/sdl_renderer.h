#pragma once
// Draws the scene with an SDL_Renderer: world sprites first (sorted by their order),
// then every Canvas in sibling order: images (sprite stretched over the rectangle,
// tint, horizontal fill, rotation), labels with their outline and shadow, particle
// effects; group alpha multiplies down the tree and scroll views clip what is under
// them. Only drawing happens here; the UI model decides everything.
//
// The canvas is 800 units across the output's width, origin at the centre, y up.
// World space is seen through the world's camera (camera_height units from the bottom
// of the output to the top). The UI pass's overlay labels are drawn over everything.

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/picture.h"
#include "engine/sdl/sdl_text_painter.h"

namespace engine {
class GameObject;
class Image;
class Text;
class ParticleEffect;
class SpriteView;
struct Sprite;
}  // namespace engine

namespace engine::sdl {

struct DrawStats {
  int images = 0, labels = 0, particles = 0, sprites = 0;
};

class SdlRenderer : public RenderBackend {
 public:
  SdlRenderer(SDL_Renderer* renderer, std::shared_ptr<TtfTextMeasurer> measurer);
  ~SdlRenderer() override;
  SdlRenderer(const SdlRenderer&) = delete;
  SdlRenderer& operator=(const SdlRenderer&) = delete;

  void Draw(World& world) override;
  void DrawOverlay(const UiOverlay& overlay) override;

  Color clear_color{0.08f, 0.09f, 0.12f, 1};
  const DrawStats& LastStats() const { return stats_; }
  SdlTextPainter& Painter() { return painter_; }
  // Output pixels per canvas unit in the last frame.
  float PixelsPerUnit() const { return ppu_; }

 private:
  struct Clip {
    SDL_Rect rect;
    bool on = false;
  };
  struct WorldItem {
    const SpriteView* view;
    int order;
    size_t sequence;
  };
  struct CachedPicture {
    std::weak_ptr<const Picture> picture;
    SDL_Texture* texture = nullptr;
  };

  void DrawCanvasObject(const GameObject& object, float alpha, const Clip& clip);
  void DrawImage(const Image& image, float alpha);
  // Nine pieces: corners at border size, edges and middle stretched; fill cuts from the right.
  void DrawSliced(const Sprite& sprite, SDL_FRect dst, Color tint, float angle, SDL_FPoint pivot, float fill,
                  float border_px_per_pixel);
  void DrawText(const Text& text, float alpha);
  // Within the text's own rectangle too when it clips.
  void DrawText(const Text& text, float alpha, const Clip& clip);
  Clip Intersect(const Clip& clip, const Bounds& bounds) const;
  void DrawParticles(const ParticleEffect& effect, float alpha, bool in_world);
  void DrawWorld(World& world);
  void DrawSprite(const Sprite& sprite, SDL_FRect dst, Color tint, float angle, SDL_FPoint pivot,
                  SDL_RendererFlip flip, float fill = 1);
  SDL_Texture* TextureFor(const std::shared_ptr<const Picture>& picture);
  SDL_Texture* DotTexture();
  SDL_FRect ToPixels(const Bounds& canvas_rect) const;
  SDL_FPoint ToPixels(Vec2 canvas_point) const;
  SDL_FRect WorldToPixels(const Bounds& world_rect) const;
  void ApplyClip(const Clip& clip);
  void DropUnusedPictures();

  SDL_Renderer* renderer_;
  SdlTextPainter painter_;
  std::unordered_map<const Picture*, CachedPicture> pictures_;
  SDL_Texture* dot_ = nullptr;
  float ppu_ = 1;
  Vec2 camera_;
  float world_ppu_ = 1;  // output pixels per world unit
  std::vector<std::unique_ptr<Text>> overlay_texts_;
  std::vector<WorldItem> world_items_;  // the frame's world drawing, buffers kept between frames
  std::vector<const ParticleEffect*> world_effects_;
  int out_w_ = 0, out_h_ = 0;
  int64_t frames_ = 0;
  DrawStats stats_;
};

}  // namespace engine::sdl
