/*
 * Turns a World into SDL draw calls. Draw measures the output, sets the two unit-to-pixel scales
 * that the conversion helpers read, draws a flat list of world items, then walks the canvas trees,
 * passing alpha and clip down by value. Textures come from a cache keyed by picture address or
 * from the text painter, and are tinted right before a copy because elements share them.
 * DrawOverlay belongs after Draw, which clears the screen and resets the counters. The clip lives
 * in the SDL_Renderer, so code that narrows it puts the former one back.
 */
#include "engine/sdl/sdl_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/graphic_effect.h"
#include "engine/group_alpha.h"
#include "engine/image.h"
#include "engine/particle_effect.h"
#include "engine/sprite.h"
#include "engine/sprite_view.h"
#include "engine/text.h"
#include "engine/world.h"

namespace engine::sdl {
namespace {

// Clamping comes before the cast because a larger value would wrap in eight bits: 1.2 gives 255,
// where 306 would be cut down to 50.
Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(Clamp01(v) * 255)); }

Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Both modulations stay on the texture until changed, so a copy made without this call would show
// the tint of the element drawn before it.
void SetTint(SDL_Texture* texture, Color c) {
  SDL_SetTextureColorMod(texture, ToByte(c.r), ToByte(c.g), ToByte(c.b));
  SDL_SetTextureAlphaMod(texture, ToByte(c.a));
}

// Group alpha of the groups on this object itself (ancestors were multiplied in already).
float OwnGroupAlpha(const GameObject& object) {
  float a = 1;
  for (size_t i = 0; i < object.ComponentCount(); ++i)
    if (auto* g = dynamic_cast<const GroupAlpha*>(&object.ComponentAt(i)); g && g->Enabled()) a *= g->alpha;
  return a;
}

// The world's sprite views and particle effects under an object active in the scene,
// depth-first, appended to the renderer's buffers (kept between frames).
template <class Item>
void CollectWorld(const GameObject& object, std::vector<Item>& items, std::vector<const ParticleEffect*>& effects) {
  // An inactive or dying object drops out with its whole subtree, as the recursion sits below this
  // return.
  if (!object.ActiveSelf() || object.Destroying()) return;
  for (size_t i = 0; i < object.ComponentCount(); ++i) {
    const Component& c = object.ComponentAt(i);
    if (auto* v = dynamic_cast<const SpriteView*>(&c)) {
      // Views without a picture are left out here, which lets DrawWorld dereference the sprite
      // unchecked.
      if (v->Enabled() && v->sprite && v->sprite->picture) items.push_back({v, v->order, items.size()});
    } else if (auto* fx = dynamic_cast<const ParticleEffect*>(&c)) {
      if (fx->Enabled()) effects.push_back(fx);
    }
  }
  for (size_t i = 0; i < object.ChildCount(); ++i) CollectWorld(*object.Child(i), items, effects);
}

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, std::shared_ptr<TtfTextMeasurer> measurer)
    : renderer_(renderer), painter_(renderer, std::move(measurer)) {}

// The painter frees its label textures in its own destructor, which runs after this body. The
// SDL_Renderer is borrowed and must still exist until then.
SdlRenderer::~SdlRenderer() {
  for (auto& [key, cached] : pictures_)
    if (cached.texture) SDL_DestroyTexture(cached.texture);
  if (dot_) SDL_DestroyTexture(dot_);
}

// On a 1600 by 900 output at 2 pixels per unit, canvas point (100, 50) lands at (1000, 350); y is
// subtracted because SDL's rows run downwards.
SDL_FPoint SdlRenderer::ToPixels(Vec2 p) const {
  return {p.x * ppu_ + static_cast<float>(out_w_) / 2, static_cast<float>(out_h_) / 2 - p.y * ppu_};
}

// SDL wants the upper left corner, hence min.x with max.y. At 90 pixels per unit on a 1600 by 900
// output, camera at (0, 0), the box from (1, 1) to (2, 3) starts at (890, 180) and measures 90 by
// 180.
SDL_FRect SdlRenderer::WorldToPixels(const Bounds& r) const {
  return {static_cast<float>(out_w_) / 2 + (r.min.x - camera_.x) * world_ppu_,
          static_cast<float>(out_h_) / 2 - (r.max.y - camera_.y) * world_ppu_, r.Width() * world_ppu_,
          r.Height() * world_ppu_};
}

SDL_FRect SdlRenderer::ToPixels(const Bounds& r) const {
  SDL_FPoint top_left = ToPixels(Vec2{r.min.x, r.max.y});
  return {top_left.x, top_left.y, r.Width() * ppu_, r.Height() * ppu_};
}

void SdlRenderer::ApplyClip(const Clip& clip) {
  SDL_RenderSetClipRect(renderer_, clip.on ? &clip.rect : nullptr);
}

void SdlRenderer::Draw(World& world) {
  stats_ = {};
  SDL_GetRendererOutputSize(renderer_, &out_w_, &out_h_);
  // An output of zero width falls back to 1, since DrawText divides by this scale.
  ppu_ = out_w_ > 0 ? static_cast<float>(out_w_) / world.ReferenceSize().x : 1;
  camera_ = world.camera_position;
  // This scale follows the height: 900 pixels for a camera height of 10 give 90, and a wider
  // window shows more of the world at the sides.
  world_ppu_ = world.camera_height > 0 ? static_cast<float>(out_h_) / world.camera_height : 1;
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, ToByte(clear_color.r), ToByte(clear_color.g), ToByte(clear_color.b), 255);
  SDL_RenderClear(renderer_);
  // Images without a picture are filled as plain rectangles, which use the renderer's blend mode
  // and not a texture's; without blending their alpha would have no effect.
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);

  DrawWorld(world);
  for (size_t i = 0; i < world.RootCount(); ++i) {
    GameObject* root = world.Root(i);
    if (root->IsCanvas()) DrawCanvasObject(*root, 1, Clip{});
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  // Overlay labels drawn after this call are marked as used for the coming frame, so they survive
  // the next EndFrame.
  painter_.EndFrame();
  if (++frames_ % 120 == 0) DropUnusedPictures();
}

// Draws the object's own components before its children, so a parent lies beneath them. Alpha
// arrives as the product of the ancestors' groups: 0.5 from above and 0.5 here pass on 0.25. At
// 0.001 or less the whole subtree is skipped.
void SdlRenderer::DrawCanvasObject(const GameObject& object, float alpha, const Clip& clip) {
  if (!object.ActiveSelf() || object.Destroying()) return;
  alpha *= OwnGroupAlpha(object);
  if (alpha <= 0.001f) return;
  for (size_t i = 0; i < object.ComponentCount(); ++i) {
    const Component& c = object.ComponentAt(i);
    if (!c.Enabled()) continue;
    if (auto* image = dynamic_cast<const Image*>(&c)) DrawImage(*image, alpha);
    else if (auto* text = dynamic_cast<const Text*>(&c)) DrawText(*text, alpha, clip);
    else if (auto* fx = dynamic_cast<const ParticleEffect*>(&c)) DrawParticles(*fx, alpha, false);
  }
  // The object's own components were drawn under the inherited clip; its own clip applies to the
  // children alone. Intersecting the two keeps a nested view inside its outer one.
  Clip inner = clip;
  bool clipped_here = false;
  bool clips = false;
  for (size_t i = 0; i < object.ComponentCount() && !clips; ++i)
    clips = object.ComponentAt(i).Enabled() && object.ComponentAt(i).ClipsChildren();
  if (clips) {
    inner = Intersect(clip, object.Rect().WorldRect());
    clipped_here = true;
    ApplyClip(inner);
  }
  for (size_t i = 0; i < object.ChildCount(); ++i) DrawCanvasObject(*object.Child(i), alpha, inner);
  if (clipped_here) ApplyClip(clip);
}

void SdlRenderer::DrawSprite(const Sprite& sprite, SDL_FRect dst, Color tint, float angle,
                             SDL_FPoint pivot, SDL_RendererFlip flip, float fill) {
  SDL_Texture* texture = TextureFor(sprite.picture);
  if (!texture) return;
  SDL_Rect src{sprite.x, sprite.y, sprite.width, sprite.height};
  // A partial fill trims source and target alike, so the picture is cut and not squeezed: 64
  // source pixels at 0.25 become 16. A fill that rounds to no source pixel draws nothing.
  if (fill < 1) {
    src.w = std::max(0, static_cast<int>(std::lround(src.w * fill)));
    dst.w *= fill;
    if (src.w == 0) return;
  }
  SetTint(texture, tint);
  if (angle != 0 || flip != SDL_FLIP_NONE)
    SDL_RenderCopyExF(renderer_, texture, &src, &dst, angle, &pivot, flip);
  else
    SDL_RenderCopyF(renderer_, texture, &src, &dst);
}

void SdlRenderer::DrawSliced(const Sprite& sprite, SDL_FRect dst, Color tint, float angle, SDL_FPoint pivot,
                             float fill, float border_px_per_pixel) {
  SDL_Texture* texture = TextureFor(sprite.picture);
  if (!texture) return;
  const Sprite::Borders& b = sprite.border;
  // Source columns and rows of the picture, and the screen sizes of the borders; borders
  // larger than the element shrink together so that the corners still meet.
  float sx[4] = {0, static_cast<float>(b.left), static_cast<float>(sprite.width - b.right), static_cast<float>(sprite.width)};
  float sy[4] = {0, static_cast<float>(b.top), static_cast<float>(sprite.height - b.bottom), static_cast<float>(sprite.height)};
  float left = b.left * border_px_per_pixel, right = b.right * border_px_per_pixel;
  float top = b.top * border_px_per_pixel, bottom = b.bottom * border_px_per_pixel;
  // Two 8-pixel borders at 2 screen pixels each need 32; in a 20-pixel element k is 0.625 and both
  // become 10. The middle column then has no width and is skipped below.
  if (left + right > dst.w && left + right > 0) {
    float k = dst.w / (left + right);
    left *= k, right *= k;
  }
  if (top + bottom > dst.h && top + bottom > 0) {
    float k = dst.h / (top + bottom);
    top *= k, bottom *= k;
  }
  // Edges on whole pixels, shared by neighbouring pieces: rounded apart, they leave a
  // gap or an overlap of one pixel, seen as a line through the element.
  float dx[4] = {std::round(dst.x), std::round(dst.x + left), std::round(dst.x + dst.w - right),
                 std::round(dst.x + dst.w)};
  float dy[4] = {std::round(dst.y), std::round(dst.y + top), std::round(dst.y + dst.h - bottom),
                 std::round(dst.y + dst.h)};
  float cut = dst.x + dst.w * fill;
  SetTint(texture, tint);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      float x0 = dx[col], x1 = std::min(dx[col + 1], cut);
      // Skipping empty pieces, and those beyond the fill's cut, also keeps the next division from
      // meeting a zero width.
      if (x1 <= x0 || dy[row + 1] <= dy[row] || sx[col + 1] <= sx[col] || sy[row + 1] <= sy[row]) continue;
      // The source shrinks with the cut: a 16-pixel column drawn 80 wide but cut to 40 takes 8
      // source pixels.
      float src_w = (sx[col + 1] - sx[col]) * (x1 - x0) / (dx[col + 1] - dx[col]);
      SDL_Rect src{sprite.x + static_cast<int>(sx[col]), sprite.y + static_cast<int>(sy[row]),
                   std::max(1, static_cast<int>(std::lround(src_w))), static_cast<int>(sy[row + 1] - sy[row])};
      SDL_FRect piece{x0, dy[row], x1 - x0, dy[row + 1] - dy[row]};
      if (angle != 0) {
        // SDL counts the rotation centre from the piece's own corner, so the shared pivot is
        // shifted: with dst.x 100, pivot.x 50 and a piece at 130 it becomes 20. The pieces then
        // turn about one point and stay joined.
        SDL_FPoint center{dst.x + pivot.x - piece.x, dst.y + pivot.y - piece.y};
        SDL_RenderCopyExF(renderer_, texture, &src, &piece, angle, &center, SDL_FLIP_NONE);
      } else {
        SDL_RenderCopyF(renderer_, texture, &src, &piece);
      }
    }
}

// Chooses between nine pieces, one stretched sprite and a flat rectangle in the tint. Images with
// no visible alpha or fill return before they are counted.
void SdlRenderer::DrawImage(const Image& image, float alpha) {
  Color tint = Multiply(image.color, image.look_tint);
  tint.a *= alpha;
  if (tint.a <= 0.001f) return;
  float fill = Clamp01(image.fill_amount);
  if (fill <= 0) return;
  const RectTransform& rect = image.Rect();
  SDL_FRect dst = ToPixels(rect.WorldRect());
  ++stats_.images;
  const SpriteRef& sprite = image.DisplayedSprite();
  if (sprite && sprite->picture) {
    // The rect's pivot is measured from the bottom and SDL's from the top: pivot (0.5, 0) lies
    // dst.h down, on the lower edge. The rotation is negated below because SDL turns clockwise.
    SDL_FPoint pivot{dst.w * rect.pivot.x, dst.h * (1 - rect.pivot.y)};
    if (image.sliced && sprite->border.Any()) {
      Vec2 scale = rect.WorldScale();
      // The absolute value keeps the borders positive under a mirrored scale.
      DrawSliced(*sprite, dst, tint, -rect.rotation, pivot, fill, image.border_scale * ppu_ * std::abs(scale.x));
      return;
    }
    DrawSprite(*sprite, dst, tint, -rect.rotation, pivot, SDL_FLIP_NONE, fill);
    return;
  }
  dst.w *= fill;
  SDL_SetRenderDrawColor(renderer_, ToByte(tint.r), ToByte(tint.g), ToByte(tint.b), ToByte(tint.a));
  SDL_RenderFillRectF(renderer_, &dst);
}

void SdlRenderer::DrawText(const Text& text, float alpha, const Clip& clip) {
  if (text.clip) {
    Clip own = Intersect(clip, text.Rect().WorldRect());
    ApplyClip(own);
    DrawText(text, alpha);
    ApplyClip(clip);
    return;
  }
  DrawText(text, alpha);
}

// The result has its clip on even when the two areas do not overlap, since off means no clipping.
SdlRenderer::Clip SdlRenderer::Intersect(const Clip& clip, const Bounds& bounds) const {
  SDL_FRect r = ToPixels(bounds);
  SDL_Rect mine{static_cast<int>(std::floor(r.x)), static_cast<int>(std::floor(r.y)),
                static_cast<int>(std::ceil(r.w)), static_cast<int>(std::ceil(r.h))};
  Clip inner;
  inner.on = true;
  if (clip.on) SDL_IntersectRect(&clip.rect, &mine, &inner.rect);
  else inner.rect = mine;
  return inner;
}

void SdlRenderer::DrawText(const Text& text, float alpha) {
  const LabelTexture* label = painter_.Label(text, ppu_);
  if (!label) return;
  ++stats_.labels;
  const RectTransform& rect = text.Rect();
  Bounds r = rect.WorldRect();
  Vec2 scale = rect.WorldScale();
  // Pixels go back to canvas units before the object's scale is applied: 200 pixels at 2 per unit
  // and scale 0.5 are 50 units. The scale thus stretches a finished texture.
  float bw = label->width_px / ppu_ * scale.x, bh = label->height_px / ppu_ * scale.y;
  // Alignments count row by row from the upper left: 5 gives column 2 and row 1, right and middle.
  int column = static_cast<int>(text.alignment) % 3, row = static_cast<int>(text.alignment) / 3;
  float left = (column == 0 ? r.min.x : column == 1 ? (r.min.x + r.max.x - bw) / 2 : r.max.x - bw) +
               text.offset_x * scale.x;
  float top = row == 0 ? r.max.y : row == 1 ? (r.min.y + r.max.y + bh) / 2 : r.min.y + bh;
  SDL_FRect dst = ToPixels(Bounds{{left, top - bh}, {left + bw, top}});

  auto draw_effect = [&](const GraphicEffect& fx, bool outline) {
    // The silhouette shares the label's cache entry. Asking with the same scale finds that entry
    // unchanged, so the label pointer taken above stays valid.
    SDL_Texture* shape = painter_.Silhouette(text, ppu_);
    if (!shape) return;
    Color c = fx.effect_color;
    c.a *= alpha * text.color.a;
    SetTint(shape, c);
    // Effect distances have y up: (1, -1) at 2 pixels per unit and scale 1 becomes (2, 2), down
    // and to the right. A shadow uses the first offset, an outline all four.
    float dx = fx.effect_distance.x * ppu_ * scale.x, dy = -fx.effect_distance.y * ppu_ * scale.y;
    const float offsets[4][2] = {{dx, dy}, {-dx, dy}, {dx, -dy}, {-dx, -dy}};
    for (int i = 0; i < (outline ? 4 : 1); ++i) {
      SDL_FRect d{dst.x + offsets[i][0], dst.y + offsets[i][1], dst.w, dst.h};
      SDL_RenderCopyF(renderer_, shape, nullptr, &d);
    }
  };
  const GameObject& object = text.Object();
  for (size_t i = 0; i < object.ComponentCount(); ++i)  // shadows under outlines
    if (auto* fx = dynamic_cast<const Shadow*>(&object.ComponentAt(i)); fx && fx->Enabled()) draw_effect(*fx, false);
  for (size_t i = 0; i < object.ComponentCount(); ++i)
    if (auto* fx = dynamic_cast<const Outline*>(&object.ComponentAt(i)); fx && fx->Enabled()) draw_effect(*fx, true);

  // Run colours are already painted into the texture, so white leaves them as they are and the
  // tint adds the inherited alpha.
  SetTint(label->fill, Color{1, 1, 1, alpha});
  SDL_RenderCopyF(renderer_, label->fill, nullptr, &dst);
}

void SdlRenderer::DrawParticles(const ParticleEffect& effect, float alpha, bool in_world) {
  const auto& particles = effect.Particles();
  if (particles.empty()) return;
  SDL_Texture* texture = nullptr;
  // Stays zero-sized for the dot, which makes the copy below take the entire texture.
  SDL_Rect src{};
  if (effect.sprite && effect.sprite->picture) {
    texture = TextureFor(effect.sprite->picture);
    src = {effect.sprite->x, effect.sprite->y, effect.sprite->width, effect.sprite->height};
  } else {
    texture = DotTexture();
  }
  if (!texture) return;
  for (const Particle& p : particles) {
    Color c = effect.ColorOf(p);
    c.a *= alpha;
    if (c.a <= 0.002f) continue;
    float half = p.size / 2;
    Bounds box{{p.position.x - half, p.position.y - half}, {p.position.x + half, p.position.y + half}};
    SDL_FRect dst = in_world ? WorldToPixels(box) : ToPixels(box);
    SetTint(texture, c);
    SDL_RenderCopyF(renderer_, texture, src.w > 0 ? &src : nullptr, &dst);
    ++stats_.particles;
  }
}

// Sprites are gathered into one list because their order counts across the whole scene, not within
// a parent. The lists hold borrowed pointers and are refilled on each call.
void SdlRenderer::DrawWorld(World& world) {
  std::vector<WorldItem>& items = world_items_;
  std::vector<const ParticleEffect*>& effects = world_effects_;
  items.clear();
  effects.clear();
  for (size_t i = 0; i < world.RootCount(); ++i) {
    GameObject* root = world.Root(i);
    if (!root->IsCanvas()) CollectWorld(*root, items, effects);
  }
  // Equal orders must keep the depth-first order of collection, or overlapping sprites could swap
  // places.
  std::stable_sort(items.begin(), items.end(),
                   [](const WorldItem& a, const WorldItem& b) { return a.order < b.order; });
  for (const WorldItem& item : items) {
    const SpriteView& v = *item.view;
    const Sprite& s = *v.sprite;
    Vec2 size = v.WorldSize();
    Vec2 at = v.Rect().WorldPosition().XY();
    // The position is where the sprite's pivot sits: at (5, 5) with size (2, 4) and pivot (0.5,
    // 0), the lower left corner is (4, 5).
    Vec2 min{at.x - size.x * s.pivot.x, at.y - size.y * s.pivot.y};
    SDL_FRect dst = WorldToPixels(Bounds{min, {min.x + size.x, min.y + size.y}});
    Color tint = v.color;
    tint.a *= GroupAlpha::EffectiveAlpha(v.Object());
    int flip = (v.flip_x ? SDL_FLIP_HORIZONTAL : 0) | (v.flip_y ? SDL_FLIP_VERTICAL : 0);
    SDL_FPoint pivot{dst.w * s.pivot.x, dst.h * (1 - s.pivot.y)};
    DrawSprite(s, dst, tint, -v.Rect().rotation, pivot, static_cast<SDL_RendererFlip>(flip));
    ++stats_.sprites;
  }
  // Effects follow the sorted sprites, so world particles cover them whatever their order value.
  for (const ParticleEffect* fx : effects)
    DrawParticles(*fx, GroupAlpha::EffectiveAlpha(fx->Object()), true);
}

// Keeps one Text per label slot because the painter caches by Text address; a label that stays the
// same in its slot then reuses its texture.
void SdlRenderer::DrawOverlay(const UiOverlay& overlay) {
  const auto& labels = overlay.Labels();
  // Free-standing labels (no object): plain text in pixels, drawn at scale 1.
  while (overlay_texts_.size() < labels.size()) overlay_texts_.push_back(std::make_unique<Text>());
  SDL_RenderSetClipRect(renderer_, nullptr);
  for (size_t i = 0; i < labels.size(); ++i) {
    const OverlayLabel& l = labels[i];
    Text& text = *overlay_texts_[i];
    // With wrapping on, the painter would read the rectangle of an object these texts do not have.
    text.wrap = false;
    text.rich_text = false;
    text.font_size = l.font_size;
    text.color = l.color;
    text.alignment = l.alignment;
    text.SetText(l.text);
    const LabelTexture* label = painter_.Label(text, 1);
    if (!label) continue;
    int column = static_cast<int>(l.alignment) % 3, row = static_cast<int>(l.alignment) / 3;
    float w = static_cast<float>(label->width_px), h = static_cast<float>(label->height_px);
    // A 50-pixel label centred in a 200-pixel box at x 100 starts at 175. Unlike on the canvas, y
    // here runs downwards.
    float x = column == 0 ? l.x : column == 1 ? l.x + (l.width - w) / 2 : l.x + l.width - w;
    float y = row == 0 ? l.y : row == 1 ? l.y + (l.height - h) / 2 : l.y + l.height - h;
    SDL_FRect dst{x, y, w, h};
    SetTint(label->fill, Color::White());
    SDL_RenderCopyF(renderer_, label->fill, nullptr, &dst);
    ++stats_.labels;
  }
  // The painter is not told of the removed texts; their textures go at a later EndFrame.
  if (labels.size() < overlay_texts_.size()) overlay_texts_.resize(labels.size());
}

// Uploads a picture on first use. The cache owns the texture, so callers must neither destroy it
// nor hold on to it.
SDL_Texture* SdlRenderer::TextureFor(const std::shared_ptr<const Picture>& picture) {
  if (!picture || picture->Empty()) return nullptr;
  auto it = pictures_.find(picture.get());
  if (it != pictures_.end()) {
    // A new picture may sit at the address of a released one. The weak pointer tells them apart,
    // and the stale texture is replaced.
    if (it->second.picture.lock() == picture) return it->second.texture;
    if (it->second.texture) SDL_DestroyTexture(it->second.texture);
    pictures_.erase(it);
  }
  SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                           picture->Width(), picture->Height());
  if (texture) {
    SDL_UpdateTexture(texture, nullptr, picture->Rgba().data(), picture->Width() * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  }
  // A failed creation is stored as well, so this picture gives null without another attempt while
  // it lives.
  pictures_[picture.get()] = CachedPicture{picture, texture};
  return texture;
}

// Goes by the picture's lifetime, not by use: a picture that is held somewhere but not drawn keeps
// its texture.
void SdlRenderer::DropUnusedPictures() {
  for (auto it = pictures_.begin(); it != pictures_.end();) {
    if (it->second.picture.expired()) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = pictures_.erase(it);
    } else {
      ++it;
    }
  }
}

SDL_Texture* SdlRenderer::DotTexture() {
  if (dot_) return dot_;
  // A soft round dot for particles without a sprite.
  constexpr int kSize = 32;
  Picture dot(kSize, kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Sampling at pixel centres keeps the dot symmetric: x 0 gives about -0.97 and x 31 about
      // 0.97.
      float dx = (x + 0.5f) / kSize * 2 - 1, dy = (y + 0.5f) / kSize * 2 - 1;
      float d = std::sqrt(dx * dx + dy * dy);
      // Opaque to two thirds of the radius, then fading: distance 0.5 clamps to 1, 0.9 gives 0.3,
      // and the corners beyond 1 clamp to 0.
      dot.SetPixel(x, y, Color{1, 1, 1, Clamp01((1 - d) * 3)});
    }
  dot_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, kSize, kSize);
  if (dot_) {
    SDL_UpdateTexture(dot_, nullptr, dot.Rgba().data(), kSize * 4);
    SDL_SetTextureBlendMode(dot_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(dot_, SDL_ScaleModeLinear);
  }
  return dot_;
}

}  // namespace engine::sdl
