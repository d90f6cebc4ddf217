#pragma once
// MusicPlayer: the one music source of the game and its cross-fades. A change of
// track fades the old one out, then the new one in, along the cubic ease-in-out curve,
// on the engine's running time.

#include "engine/audio_clip.h"
#include "engine/component.h"

namespace engine {
class AudioSource;
}

namespace quellor {

// Cubic ease-in-out from b (t = 0) to b + c (t = d). A length of 0 or less is
// already at its end.
float CubicInOut(float t, float b, float c, float d);

}  // namespace quellor

enum class MusicPlayerStatus { Playing = 0, FadingOut = 1, FadingIn = 2 };

class MusicPlayer : public engine::Behaviour {
 public:
  // Fades the playing track out and then `a` in; with nothing playing, fades `a` in.
  void playMusic(const engine::AudioClipRef& a, float fadeOut, float fadeIn);
  void pauseMusic();
  void unpauseMusic();
  // The target volume (clamped to 0..1): at once while playing, else where the
  // running fade ends. The duration is not used (always 0).
  void setMusicVolume(float volume, float duration);

  static float cubicInOut(float t, float b, float c, float d) { return quellor::CubicInOut(t, b, c, d); }

  engine::AudioSource* Source() const;

  MusicPlayerStatus status = MusicPlayerStatus::Playing;
  engine::AudioClipRef nextclip;
  float fadeOut = 0, fadeIn = 0;
  double fadeStart = 0;
  float volume = 1;

 protected:
  void OnFrame() override;
};
