/*
 * Runs one effect that is used again and again by switching its object on and off. Showing it
 * resets a life clock and a countdown; each frame advances the clock, poses the optional visual
 * from it and lowers the countdown, which switches the object off at zero. The pose follows from
 * the clock and the configured numbers alone, so a new show has nothing to clean up.
 */
#include "gameplay/fx_object.h"

#include <algorithm>

#include "base/helper_settings.h"
#include "common/random_source.h"
#include "engine/audio_system.h"
#include "engine/easing.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/group_alpha.h"
#include "engine/image.h"
#include "engine/layout_fields.h"
#include "engine/particle_effect.h"
#include "engine/rect_transform.h"

void TFX_Object::Configure(const engine::LayoutFields& f) {
  Scale_From = f.Float("Scale_From", Scale_From);
  Scale_To = f.Float("Scale_To", Scale_To);
  Pop_Time = f.Float("Pop_Time", Pop_Time);
  Rise = f.Float("Rise", Rise);
  Fade_In = f.Float("Fade_In", Fade_In);
  Fade_Start = f.Float("Fade_Start", Fade_Start);
  Fade_End = f.Float("Fade_End", Fade_End);
  Visual_Sprite_ary = f.Sprites("Visual_Sprite_ary");
}

void TFX_Object::OnCreate() {
  FSelf_AudioSource = Object().GetComponent<engine::AudioSource>();
  FEmitters = Object().GetComponentsInChildren<engine::ParticleEffect>(true);
  FVisual = Object().FindChild("Visual", true);
  if (FVisual) {
    FVisual_Alpha = FVisual->GetComponent<engine::GroupAlpha>();
    FVisual_Image = FVisual->GetComponent<engine::Image>();
  }
}

bool TFX_Object::Shown() const { return Object().ActiveSelf(); }

void TFX_Object::Show(engine::Vec3 _vec, float _t) {
  if (FSelf_AudioSource) FSelf_AudioSource->SetVolume(THelper::Sound_Volume());
  Rect().SetWorldPosition(_vec);
  FAction_Time = _t;
  FLife = 0;
  if (FVisual_Image && !Visual_Sprite_ary.empty())
    FVisual_Image->sprite =
        Visual_Sprite_ary[static_cast<size_t>(RandomSource::Shared().NextBelow(static_cast<int>(Visual_Sprite_ary.size())))];
  // The pose for life 0 is set before the object is switched on, so the last pose of the previous
  // show does not flash up.
  Animate_Visual();
  Object().SetActive(true);
}

void TFX_Object::Hide() { Object().SetActive(false); }

void TFX_Object::Animate_Visual() {
  if (!FVisual) return;
  const float pop = Pop_Time > 0 ? std::clamp(FLife / Pop_Time, 0.0f, 1.0f) : 1.0f;
  const float s = engine::EaseValue(engine::Ease::OutBack, Scale_From, Scale_To, pop);
  FVisual->Rect().scale = {s, s, 1};
  FVisual->Rect().anchored_position = {0, Rise * FLife};
  // The lower of the two fades wins. With Fade_Start 0.6 and Fade_End 1, a life of 0.8 gives 1 -
  // 0.5 = 0.5. A zero Fade_In or an empty fade range is skipped, which also keeps the divisions
  // from zero.
  float a = 1;
  if (Fade_In > 0) a = std::min(a, FLife / Fade_In);
  if (Fade_End > Fade_Start) a = std::min(a, 1 - std::clamp((FLife - Fade_Start) / (Fade_End - Fade_Start), 0.0f, 1.0f));
  a = std::clamp(a, 0.0f, 1.0f);
  if (FVisual_Alpha) FVisual_Alpha->alpha = a;
  else if (FVisual_Image) FVisual_Image->color.a = a;
}

void TFX_Object::OnFrame() {
  const float dt = engine::Time().frame_time;
  FLife += dt;
  Animate_Visual();
  // A show with a time of zero or less has no countdown: it stays on until Hide is called.
  if (FAction_Time <= 0) return;
  FAction_Time = std::max(0.0f, FAction_Time - dt);
  if (FAction_Time <= 0) Hide();
}
