#pragma once
// The sound model. AudioSource components play clips (volume, loop, one-shots that
// overlap, pause, resume, is playing); the AudioListener sets the overall volume and
// pause. The model keeps time itself from each clip's length; an AudioOutput (the
// SDL_mixer backend, or the null one that makes no sound) is told what to play.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio_clip.h"
#include "engine/component.h"

namespace engine {

class AudioOutput {
 public:
  using Voice = uint64_t;
  virtual ~AudioOutput() = default;
  // A clip made from a file (the backend may decode it); the null output reads only
  // the length of WAV and Ogg Vorbis files.
  virtual AudioClipRef LoadClip(const std::filesystem::path& file, std::string name);
  virtual Voice Start(const AudioClip& clip, float volume, bool loop) = 0;
  virtual void SetVolume(Voice voice, float volume) = 0;
  virtual void SetPaused(Voice voice, bool paused) = 0;
  virtual void Stop(Voice voice) = 0;
};

class NullAudioOutput : public AudioOutput {
 public:
  Voice Start(const AudioClip&, float, bool) override { return ++last_; }
  void SetVolume(Voice, float) override {}
  void SetPaused(Voice, bool) override {}
  void Stop(Voice) override {}

 private:
  Voice last_ = 0;
};

// Seconds of a WAV or Ogg Vorbis file from its headers; 0 when unknown.
float ReadClipLength(const std::filesystem::path& file);

class AudioSource : public Component {
 public:
  AudioClipRef clip;
  bool loop = false;
  bool play_when_shown = false;

  float Volume() const { return volume_; }
  void SetVolume(float volume);  // 0..1
  void Play();                   // restarts clip from the beginning
  // Plays another clip once over whatever plays, at volume * volume_scale.
  void PlayOneShot(const AudioClipRef& one_shot, float volume_scale = 1);
  void Stop();
  void Pause();
  void UnPause();
  bool IsPlaying() const;       // the main clip, not paused, not finished
  bool IsPaused() const { return paused_; }
  float Time() const { return time_; }  // seconds into the main clip
  size_t OneShotsPlaying() const { return shots_.size(); }

  void Configure(const LayoutFields& fields) override;

 protected:
  void OnActivate() override;
  void OnDeactivate() override;
  void OnFrame() override;
  void OnDestroy() override { Stop(); }

 private:
  friend class AudioListener;
  struct Shot {
    AudioOutput::Voice voice;
    float left, volume_scale;
  };
  float EffectiveVolume(float scale) const;
  void ApplyVolume();

  float volume_ = 1;
  bool playing_ = false, paused_ = false;
  float time_ = 0;
  AudioOutput::Voice voice_ = 0;
  std::vector<Shot> shots_;
};

// The one listener of a scene: overall volume (0..1) and pause.
class AudioListener : public Component {
 public:
  static float Volume();
  static void SetVolume(float volume);
  static bool Paused();
  static void SetPaused(bool paused);
};

}  // namespace engine
