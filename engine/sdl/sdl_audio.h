#pragma once
// Sound through SDL_mixer: one music source (volume, loop, pause, resume, is playing)
// and one-shot effects that overlap (volume per play and overall). A machine without a
// sound device is not an error: the dummy driver takes over, said once in the debug log.
// Clips are decoded when first played and kept for the run.

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/audio_clip.h"

typedef struct _Mix_Music Mix_Music;
struct Mix_Chunk;

namespace engine {
class ResourceStore;
}

namespace engine::sdl {

class SdlAudio {
 public:
  // Opens the device (or the dummy driver). Open() is false only when not even that
  // works; every call is then a no-op.
  SdlAudio();
  ~SdlAudio();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  bool Open() const { return open_; }
  const std::string& Driver() const { return driver_; }

  // Makes the store's clips: their length is read from the file.
  void InstallClipLoader(ResourceStore& resources);

  void PlayMusic(const AudioClip& clip, bool loop);
  void StopMusic();
  void PauseMusic();
  void ResumeMusic();
  bool IsMusicPlaying() const;
  void SetMusicVolume(float volume);  // 0..1
  float MusicVolume() const { return music_volume_; }

  // Plays clip once over whatever plays; volume 0..1 times the effects volume.
  void PlayEffect(const AudioClip& clip, float volume = 1);
  void SetEffectsVolume(float volume) { effects_volume_ = volume; }
  float EffectsVolume() const { return effects_volume_; }
  // Effects playing now.
  int EffectsPlaying() const;

 private:
  Mix_Chunk* Chunk(const std::string& path);

  bool open_ = false;
  bool paused_ = false;
  std::string driver_;
  float music_volume_ = 1, effects_volume_ = 1;
  std::map<std::string, Mix_Chunk*> chunks_;
  Mix_Music* music_ = nullptr;
  std::string music_path_;
};

}  // namespace engine::sdl
