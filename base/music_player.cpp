// MusicPlayer: fades on the engine's running time.

#include "base/music_player.h"

#include <algorithm>

#include "engine/audio_system.h"
#include "engine/engine.h"
#include "engine/game_object.h"

namespace quellor {

// Each half of the length has its own cubic piece, and they meet at b + c / 2. With b = 0, c = 1,
// d = 2, t = 0.5 gives u = 0.5 and 0.0625, while t = 1.5 gives w = -0.5 and 0.9375.
float CubicInOut(float t, float b, float c, float d) {
  if (!(d > 0.0f)) return b + c;
  const float u = t / (d / 2.0f);
  if (u < 1.0f) return c / 2.0f * u * u * u + b;
  const float w = u - 2.0f;
  return c / 2.0f * (w * w * w + 2.0f) + b;
}

}  // namespace quellor

engine::AudioSource* MusicPlayer::Source() const { return Object().GetComponent<engine::AudioSource>(); }

void MusicPlayer::playMusic(const engine::AudioClipRef& a, float _fadeOut, float _fadeIn) {
  engine::AudioSource* source = Source();
  if (!source || !a) return;
  Object().SetName("Music Emitter - " + a->name);
  if (source->IsPlaying()) {
    fadeOut = _fadeOut;
    fadeIn = _fadeIn;
    // The new clip waits here until OnFrame has finished the fade-out; another call before then
    // replaces it.
    nextclip = a;
    status = MusicPlayerStatus::FadingOut;
  } else {
    fadeIn = _fadeIn;
    // Silent before Play, so the track does not start with a burst at the old volume.
    source->SetVolume(0);
    source->clip = a;
    source->Play();
    status = MusicPlayerStatus::FadingIn;
  }
  fadeStart = engine::Time().game_time;
}

void MusicPlayer::pauseMusic() {
  if (engine::AudioSource* source = Source()) source->Pause();
}

void MusicPlayer::unpauseMusic() {
  engine::AudioSource* source = Source();
  if (!source || source->IsPlaying()) return;
  if (source->IsPaused()) source->UnPause();
  else source->Play();
}

void MusicPlayer::setMusicVolume(float _volume, float) {
  // OnFrame reads this target anew on each frame of a fade, so a change bends the running fade as
  // well as its end.
  volume = std::clamp(_volume, 0.0f, 1.0f);
  if (status == MusicPlayerStatus::Playing) {
    if (engine::AudioSource* source = Source()) source->SetVolume(volume);
  }
}

void MusicPlayer::OnFrame() {
  engine::AudioSource* source = Source();
  if (!source) return;
  const double now = engine::Time().game_time;
  // Subtracted as doubles and only then narrowed, so short steps are not lost when the running
  // time is large.
  const float elapsed = static_cast<float>(now - fadeStart);
  switch (status) {
    case MusicPlayerStatus::FadingIn:
      // A fade length of 0 fails this test and goes straight to the full volume.
      if (now < fadeStart + fadeIn) {
        // Halfway through, a target of 0.8 gives 0.4.
        source->SetVolume(cubicInOut(elapsed, 0, volume, fadeIn));
      } else {
        source->SetVolume(volume);
        status = MusicPlayerStatus::Playing;
      }
      break;
    case MusicPlayerStatus::FadingOut:
      if (now < fadeStart + fadeOut) {
        // The same curve taken from the target: a quarter of the way, 0.8 has dropped by 0.05 to
        // 0.75.
        source->SetVolume(volume - cubicInOut(elapsed, 0, volume, fadeOut));
      } else {
        source->Stop();
        source->SetVolume(0);
        // Playing also stands for idle, as no fade work is done in it; it remains when no clip is
        // waiting.
        status = MusicPlayerStatus::Playing;
        if (nextclip) {
          source->clip = nextclip;
          source->Play();
          nextclip = nullptr;
          // The fade-in is timed from this frame, not from the start of the fade-out.
          fadeStart = now;
          status = MusicPlayerStatus::FadingIn;
        }
      }
      break;
    case MusicPlayerStatus::Playing:
      break;
  }
}
