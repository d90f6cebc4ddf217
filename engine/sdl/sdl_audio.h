#pragma once
// The sound model's output through SDL_mixer. A looping voice is music: streamed from
// its file, one at a time (a new one replaces it); any other voice is an effect, decoded
// once and played on its own mixer channel, so one-shots overlap. A machine without a
// sound device is not an error: the dummy driver takes over, said once in the debug log.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/audio_system.h"

typedef struct _Mix_Music Mix_Music;
struct Mix_Chunk;

namespace engine::sdl {

// The drivers tried in turn: the one asked for (then dummy); else PipeWire and PulseAudio
// where their sockets are, ALSA, and the silent dummy driver last. compiled: SDL's
// drivers; env: the environment.
std::vector<std::string> AudioDriversToTry(const std::string& chosen, const std::vector<std::string>& compiled,
                                           const std::function<const char*(const char*)>& env);

class SdlAudio : public AudioOutput {
 public:
  // Opens the device (or the dummy driver). Open() is false only when not even that
  // works; every call is then a no-op.
  SdlAudio();
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  bool Open() const { return open_; }
  const std::string& Driver() const { return driver_; }

  AudioClipRef LoadClip(const std::filesystem::path& file, std::string name) override;
  Voice Start(const AudioClip& clip, float volume, bool loop) override;
  void SetVolume(Voice voice, float volume) override;
  void SetPaused(Voice voice, bool paused) override;
  void Stop(Voice voice) override;

  // What the mixer is doing now.
  bool Sounding(Voice voice) const;
  bool MusicPlaying() const;
  int EffectsPlaying() const;

 private:
  Mix_Chunk* Chunk(const std::string& path);
  // The channel a voice still owns, or -1 (finished, or its channel was reused).
  int ChannelOf(Voice voice) const;

  bool open_ = false;
  std::string driver_;
  Voice last_voice_ = 0;
  std::map<std::string, Mix_Chunk*> chunks_;
  std::map<int, Voice> channel_owner_;
  std::map<Voice, int> voice_channel_;
  Mix_Music* music_ = nullptr;
  std::string music_path_;
  Voice music_voice_ = 0;
  bool music_paused_ = false;
};

}  // namespace engine::sdl
