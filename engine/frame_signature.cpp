/*
 * Folds what the scene and the overlay hold for drawing into one 64-bit value that can be compared
 * with the last drawn frame's. FrameSignature feeds the camera, then each object in drawing order
 * with its components, then the overlay labels, into a single running hash, so order counts as
 * much as content. Object and sprite addresses go in too, so values compare only within one run of
 * the program.
 */
#include "engine/frame_signature.h"

#include <cstring>
#include <string_view>

#include "engine/graphic_effect.h"
#include "engine/group_alpha.h"
#include "engine/image.h"
#include "engine/particle_effect.h"
#include "engine/sprite_view.h"
#include "engine/text.h"
#include "engine/ui_overlay.h"
#include "engine/world.h"

namespace engine {
namespace {

// FNV-1a over the bytes of what is added.
class Hasher {
 public:
  void Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) value_ = (value_ ^ p[i]) * 1099511628211ull;
  }
  template <class T>
  void Add(const T& v) {
    // Raw bytes are hashed, so a type with padding could differ for equal contents. A std::string
    // stops here, which is why callers wrap texts in string_view.
    static_assert(std::is_trivially_copyable_v<T>);
    Bytes(&v, sizeof v);
  }
  void Add(std::string_view s) {
    // The length goes first to keep neighbouring texts apart: "ab" then "c" differs from "a" then
    // "bc".
    Add(s.size());
    Bytes(s.data(), s.size());
  }
  void Add(Color c) { Add(c.r), Add(c.g), Add(c.b), Add(c.a); }
  void Add(Vec2 v) { Add(v.x), Add(v.y); }
  uint64_t Value() const { return value_; }

 private:
  uint64_t value_ = 14695981039346656037ull;
};

// A component type without a branch here adds just its enabled flag, so a change in its look would
// not cause a redraw. Outline and Shadow are caught through GraphicEffect.
void AddComponent(Hasher& h, const Component& c) {
  h.Add(c.Enabled());
  if (auto* image = dynamic_cast<const Image*>(&c)) {
    h.Add(image->DisplayedSprite().get());
    h.Add(image->color);
    h.Add(image->look_tint);
    h.Add(image->fill_amount);
    h.Add(image->sliced);
    h.Add(image->border_scale);
  } else if (auto* text = dynamic_cast<const Text*>(&c)) {
    h.Add(std::string_view(text->GetText()));
    h.Add(text->color);
    h.Add(text->font_size);
    h.Add(text->alignment);
    h.Add(text->rich_text);
    h.Add(text->wrap);
  } else if (auto* group = dynamic_cast<const GroupAlpha*>(&c)) {
    h.Add(group->alpha);
  } else if (auto* effect = dynamic_cast<const GraphicEffect*>(&c)) {
    h.Add(effect->effect_color);
    h.Add(effect->effect_distance);
  } else if (auto* particles = dynamic_cast<const ParticleEffect*>(&c)) {
    h.Add(particles->Particles().size());
    for (const Particle& p : particles->Particles()) {
      h.Add(p.position);
      h.Add(p.age);
      h.Add(p.size);
    }
  } else if (auto* view = dynamic_cast<const SpriteView*>(&c)) {
    h.Add(view->sprite.get());
    h.Add(view->color);
    h.Add(view->order);
    h.Add(view->flip_x);
    h.Add(view->flip_y);
  }
}

}  // namespace

uint64_t FrameSignature(const World& world, const UiOverlay& overlay) {
  Hasher h;
  h.Add(world.ReferenceSize());
  h.Add(world.camera_position);
  h.Add(world.camera_height);
  world.VisitDrawOrder([&h](GameObject& o) {
    h.Add(&o);
    const RectTransform& r = o.Rect();
    const Bounds b = r.WorldRect();
    h.Add(b.min);
    h.Add(b.max);
    h.Add(r.rotation);
    h.Add(r.WorldPosition().z);
    for (size_t i = 0; i < o.ComponentCount(); ++i) AddComponent(h, o.ComponentAt(i));
  });
  for (const OverlayLabel& label : overlay.Labels()) {
    h.Add(label.x), h.Add(label.y), h.Add(label.width), h.Add(label.height);
    h.Add(std::string_view(label.text));
    h.Add(label.font_size);
    h.Add(label.color);
    h.Add(label.alignment);
  }
  return h.Value();
}

}  // namespace engine
