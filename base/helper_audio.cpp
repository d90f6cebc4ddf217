// THelper's audio front: named music tracks and sound effects at the set volumes.

#include "base/helper_audio.h"
#include "base/helper_settings.h"
#include "base/music_manager.h"
#include "engine/audio_system.h"
#include "engine/engine.h"
#include "engine/ref.h"

namespace {

// The listener effects play through, cached while it stays usable.
engine::Ref<engine::AudioListener> mListener;

bool Usable(const engine::AudioListener* listener) {
  return listener && listener->Enabled() && listener->Object().ActiveInScene();
}

engine::AudioListener* Listener() {
  // Checked again on each call, since a listener found earlier may have been disabled or its
  // object switched off since then.
  if (Usable(mListener.Get())) return mListener.Get();
  for (engine::AudioListener* listener : engine::Scene().FindAll<engine::AudioListener>()) {
    if (Usable(listener)) return (mListener = listener).Get();
  }
  // No listener in the scene: the camera gets one.
  if (engine::GameObject* camera = engine::Find("Main Camera")) {
    mListener = &camera->AddComponent<engine::AudioListener>();
    if (Usable(mListener.Get())) return mListener.Get();
  }
  return nullptr;
}

}  // namespace

std::optional<float> THelper::Effect_Volume(float global_factor, float volume) {
  const float v = global_factor * volume;
  // The negated comparison also turns away NaN, which a plain "v <= Min_Sound_Volume" would let
  // through.
  if (!(v > Min_Sound_Volume)) return std::nullopt;
  return v;
}

void THelper::PlayMusic(const std::string& name, float fadeOut, float fadeIn, bool loop) {
  if (!Music_Flag()) return;
  if (name == FMusic_name && MusicManager::isPlaying()) return;
  FMusic_name = name;
  FPauseMusic = false;
  // Looping before it starts: a looping clip is streamed, a one-shot is decoded whole
  // first (a minute of music took the menu's frame 160 ms).
  MusicManager::setLoop(loop);
  MusicManager::play(name, fadeOut, fadeIn);
  MusicManager::setVolume(Music_Volume() * 0.25f, 0);
}

void THelper::PauseMusic() {
  if (!Music_Flag()) return;
  FPauseMusic = true;
  MusicManager::pause();
}

void THelper::UnpauseMusic() {
  if (!Music_Flag()) return;
  MusicManager::unpause();
  FPauseMusic = false;
}

engine::AudioSource* THelper::PlaySound(const engine::AudioClipRef& clip) {
  return PlaySound(clip, Sound_Volume());
}

engine::AudioSource* THelper::PlaySound(const engine::AudioClipRef& clip, float volume) {
  // The effects switch comes in through Sound_Volume: it is 0 when effects are off, so the level
  // misses the threshold and nothing plays. The three-argument form reads no switch itself. For
  // the one-argument form, a stored volume of 0.5 arrives here as 0.5 and leaves as 0.25.
  return PlaySound(clip, Sound_Volume() * volume, 1);
}

// The engine's sources play clips at their own pitch; the game only asks for 1.
engine::AudioSource* THelper::PlaySound(const engine::AudioClipRef& clip, float volume, float) {
  if (!clip) return nullptr;
  const auto level = Effect_Volume(soundVolume(), volume);
  if (!level) return nullptr;
  engine::AudioListener* listener = Listener();
  if (!listener) return nullptr;
  engine::GameObject& holder = listener->Object();
  engine::AudioSource* source = holder.GetComponent<engine::AudioSource>();
  // The source stays on the listener's object, so later effects find and share it; one-shot clips
  // overlap there instead of cutting each other off.
  if (!source) source = &holder.AddComponent<engine::AudioSource>();
  source->PlayOneShot(clip, *level);
  return source;
}
