/*
 * Plays clips through SDL_mixer: looping clips use the single music stream, one-shots a fixed set
 * of effect channels. Start gives out a new voice number even when nothing can be played, and the
 * later calls look it up as the music voice or through the two channel maps. A voice that has lost
 * its channel or its place as music no longer matches, so calls on it have no effect. When no
 * device opens, open_ stays false and the playback calls do nothing.
 */
#include "engine/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "common/debug_log.h"

namespace engine::sdl {
namespace {

constexpr int kEffectChannels = 16;

bool OpenDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  // SDL's dummy driver sleeps one buffer's length between callbacks and two more before
  // its thread ends, none of which can be woken: with 1024 samples closing it took up
  // to 70 ms. It plays nothing, so it gets a small buffer (128 samples: under 9 ms).
  const char* driver = SDL_GetHint(SDL_HINT_AUDIODRIVER);
  const int samples = driver && std::string_view(driver) == "dummy" ? 128 : 1024;
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, samples) == 0) return true;
  // SDL counts subsystem starts, so a failed open has to undo the one made above.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}

int MixVolume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

}  // namespace

SdlAudio::SdlAudio() {
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
  open_ = OpenDevice();
  if (!open_) {
    // Copied before the second attempt, which can overwrite SDL's error text.
    std::string reason = SDL_GetError();
    // OpenDevice reads this hint as well, so the retry also gets the small buffer.
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    open_ = OpenDevice();
    quellor::DebugLog("Audio: no sound device (" + reason + "); using the dummy driver");
  }
  if (!open_) {
    quellor::DebugLog(std::string("Audio: off (") + SDL_GetError() + ")");
    return;
  }
  const char* d = SDL_GetCurrentAudioDriver();
  driver_ = d ? d : "";
  Mix_AllocateChannels(kEffectChannels);
  // The mixer marks a paused channel with the tick count, and a count of 0 reads as
  // not paused: a pause within SDL's first millisecond would be lost.
  while (SDL_GetTicks() == 0) SDL_Delay(1);
}

SdlAudio::~SdlAudio() {
  if (open_) {
    // Playback stops first, then music and chunks are freed while the mixer is still open, and
    // only then is the device closed.
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    for (auto& [path, chunk] : chunks_)
      if (chunk) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  Mix_Quit();
}

AudioClipRef SdlAudio::LoadClip(const std::filesystem::path& file, std::string name) {
  AudioClipRef clip = AudioOutput::LoadClip(file, std::move(name));
  if (clip && clip->length <= 0 && open_) {
    // Formats whose length the headers do not tell (MP3...): ask the decoder.
    if (Mix_Music* m = Mix_LoadMUS(clip->path.c_str())) {
      // The clip is shared, so the length goes into a copy. When the decoder cannot tell it
      // either, the earlier value stays.
      auto copy = std::make_shared<AudioClip>(*clip);
      double length = Mix_MusicDuration(m);
      if (length > 0) copy->length = static_cast<float>(length);
      Mix_FreeMusic(m);
      return copy;
    }
  }
  return clip;
}

Mix_Chunk* SdlAudio::Chunk(const std::string& path) {
  auto it = chunks_.find(path);
  if (it != chunks_.end()) return it->second;
  Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
  if (!chunk) quellor::DebugLog("Audio: cannot decode " + path + " (" + Mix_GetError() + ")");
  // A null is stored too, so a file that cannot be decoded is tried and logged only once.
  chunks_.emplace(path, chunk);
  return chunk;
}

AudioOutput::Voice SdlAudio::Start(const AudioClip& clip, float volume, bool loop) {
  Voice voice = ++last_voice_;
  if (!open_ || clip.path.empty()) return voice;
  if (loop) {
    if (music_path_ != clip.path) {
      Mix_HaltMusic();
      if (music_) Mix_FreeMusic(music_);
      music_ = Mix_LoadMUS(clip.path.c_str());
      // An empty path after a failure makes the next Start open the file again. When the path is
      // unchanged, the open music is simply played from its beginning.
      music_path_ = music_ ? clip.path : std::string();
      if (!music_) {
        quellor::DebugLog("Audio: cannot open music " + clip.path + " (" + Mix_GetError() + ")");
        return voice;
      }
    }
    Mix_VolumeMusic(MixVolume(volume));
    Mix_PlayMusic(music_, -1);
    // Replacing the number cuts off the previous music voice: stopping that one later leaves the
    // new track alone.
    music_voice_ = voice;
    music_paused_ = false;
    return voice;
  }
  Mix_Chunk* chunk = Chunk(clip.path);
  if (!chunk) return voice;
  int channel = Mix_PlayChannel(-1, chunk, 0);
  if (channel < 0) {
    // Every channel busy: the oldest one-shot gives way.
    channel = Mix_GroupOldest(-1);
    if (channel >= 0) channel = Mix_PlayChannel(channel, chunk, 0);
  }
  if (channel < 0) return voice;
  // Set on each start, because a channel keeps the volume of the sound it played before.
  Mix_Volume(channel, MixVolume(volume));
  // Channels that finish by themselves keep their entries until reused. If voice 5 ended on
  // channel 3 and voice 9 gets that channel, voice 5 is dropped here.
  if (auto old = channel_owner_.find(channel); old != channel_owner_.end()) voice_channel_.erase(old->second);
  channel_owner_[channel] = voice;
  voice_channel_[voice] = channel;
  return voice;
}

int SdlAudio::ChannelOf(Voice voice) const {
  auto it = voice_channel_.find(voice);
  if (it == voice_channel_.end()) return -1;
  auto owner = channel_owner_.find(it->second);
  // Both maps have to agree, so a voice whose channel now belongs to another gives -1.
  return owner != channel_owner_.end() && owner->second == voice ? it->second : -1;
}

void SdlAudio::SetVolume(Voice voice, float volume) {
  if (!open_) return;
  // music_voice_ is 0 after Stop, so voice 0 has to be ruled out or it would match.
  if (voice == music_voice_ && voice != 0) Mix_VolumeMusic(MixVolume(volume));
  else if (int c = ChannelOf(voice); c >= 0) Mix_Volume(c, MixVolume(volume));
}

void SdlAudio::SetPaused(Voice voice, bool paused) {
  if (!open_) return;
  if (voice == music_voice_ && voice != 0) {
    if (paused) Mix_PauseMusic();
    else Mix_ResumeMusic();
    // Tracked here because the mixer still reports paused music as playing; MusicPlaying combines
    // the two.
    music_paused_ = paused;
  } else if (int c = ChannelOf(voice); c >= 0) {
    if (paused) Mix_Pause(c);
    else Mix_Resume(c);
  }
}

void SdlAudio::Stop(Voice voice) {
  if (!open_) return;
  if (voice == music_voice_ && voice != 0) {
    Mix_HaltMusic();
    music_voice_ = 0;
    music_paused_ = false;
  } else if (int c = ChannelOf(voice); c >= 0) {
    Mix_HaltChannel(c);
    // Both maps are cleared together, or a later lookup would find only half of the pair.
    channel_owner_.erase(c);
    voice_channel_.erase(voice);
  }
}

bool SdlAudio::Sounding(Voice voice) const {
  if (!open_ || voice == 0) return false;
  if (voice == music_voice_) return MusicPlaying();
  int c = ChannelOf(voice);
  return c >= 0 && Mix_Playing(c) && !Mix_Paused(c);
}

bool SdlAudio::MusicPlaying() const { return open_ && music_voice_ != 0 && Mix_PlayingMusic() && !music_paused_; }

// The mixer's playing count includes paused channels, so 5 playing with 2 of them paused gives 3.
int SdlAudio::EffectsPlaying() const { return open_ ? Mix_Playing(-1) - Mix_Paused(-1) : 0; }

}  // namespace engine::sdl
