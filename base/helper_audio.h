#pragma once
// THelper's audio front: named music tracks (cross-faded by MusicManager) and sound
// effects at the stored volumes.

#include <optional>
#include <string>

#include "common/state_reset.h"
#include "engine/audio_clip.h"

namespace engine {
class AudioSource;
}

namespace THelper {

// Effects quieter than this are not played at all.
inline constexpr float Min_Sound_Volume = 0.01f;
// The volume an effect plays at for a requested `volume` and the global factor;
// nothing when it falls to the threshold or below.
std::optional<float> Effect_Volume(float global_factor, float volume);

// A named track ("Bgm/Title") at a quarter of the music volume; nothing while music is
// off or while the same track plays.
void PlayMusic(const std::string& name, float fadeOut, float fadeIn, bool loop);
void PauseMusic();
void UnpauseMusic();
inline std::string FMusic_name;
inline bool FPauseMusic = false;
// Back to the start of a run (common/state_reset.h).
inline const quellor::StateReset Audio_State_Reset("THelper audio", [] {
  FMusic_name.clear();
  FPauseMusic = false;
});
// At Sound_Volume; so the effective volume squared, times the global factor.
engine::AudioSource* PlaySound(const engine::AudioClipRef& clip);
engine::AudioSource* PlaySound(const engine::AudioClipRef& clip, float volume);
// Once, overlapping what plays, through the scene's listener; none when the clip is
// missing, the level is 0.01 or less, or there is no listener.
engine::AudioSource* PlaySound(const engine::AudioClipRef& clip, float volume, float pitch);

}  // namespace THelper
