#pragma once
// TFX_Object: one pooled effect. Shown at a world position for a fixed time, it starts
// its particles and sound (they start when the object is switched on) and switches
// itself off when the time has run out. An optional child "Visual" (a word, a ring)
// pops and fades over the effect's life; nothing here allocates once it is built.

#include <vector>

#include "engine/component.h"
#include "engine/geometry.h"
#include "engine/sprite.h"

namespace engine {
class AudioSource;
class GroupAlpha;
class Image;
class LayoutFields;
class ParticleEffect;
}  // namespace engine

class TFX_Object : public engine::Behaviour {
 public:
  void Show(engine::Vec3 _vec, float _t);
  void Hide();
  bool Shown() const;
  float Action_Time() const { return FAction_Time; }
  // Every particle emitter of the effect, for the pool's warm-up.
  const std::vector<engine::ParticleEffect*>& Emitters() const { return FEmitters; }

  void Configure(const engine::LayoutFields& fields) override;

  engine::AudioSource* FSelf_AudioSource = nullptr;

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  void Animate_Visual();
  float FAction_Time = 0;
  float FLife = 0;  // seconds since shown
  std::vector<engine::ParticleEffect*> FEmitters;
  engine::GameObject* FVisual = nullptr;
  engine::GroupAlpha* FVisual_Alpha = nullptr;
  engine::Image* FVisual_Image = nullptr;
  // The visual's motion: scale eased from Scale_From to Scale_To in Pop_Time, rising at
  // Rise units a second, fading out from Fade_Start to Fade_End seconds.
  float Scale_From = 1, Scale_To = 1, Pop_Time = 0.3f, Rise = 0, Fade_In = 0, Fade_Start = 0.6f, Fade_End = 1;
  std::vector<engine::SpriteRef> Visual_Sprite_ary;  // one taken at random per show
};
