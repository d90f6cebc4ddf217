#include "engine/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "core/debug_log.h"
#include "engine/resource_store.h"

namespace engine::sdl {
namespace {

constexpr int kEffectChannels = 16;

bool OpenDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0) return true;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}

int MixVolume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

}  // namespace

SdlAudio::SdlAudio() {
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
  open_ = OpenDevice();
  if (!open_) {
    std::string reason = SDL_GetError();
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
}

SdlAudio::~SdlAudio() {
  if (!open_) {
    Mix_Quit();
    return;
  }
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  if (music_) Mix_FreeMusic(music_);
  for (auto& [path, chunk] : chunks_)
    if (chunk) Mix_FreeChunk(chunk);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::InstallClipLoader(ResourceStore& resources) {
  resources.SetClipLoader([](const std::filesystem::path& file, std::string name) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->path = file.string();
    if (Mix_Music* m = Mix_LoadMUS(clip->path.c_str())) {
      double length = Mix_MusicDuration(m);
      if (length > 0) clip->length = static_cast<float>(length);
      Mix_FreeMusic(m);
    }
    return AudioClipRef(clip);
  });
}

Mix_Chunk* SdlAudio::Chunk(const std::string& path) {
  auto it = chunks_.find(path);
  if (it != chunks_.end()) return it->second;
  Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
  if (!chunk) quellor::DebugLog("Audio: cannot decode " + path + " (" + Mix_GetError() + ")");
  chunks_.emplace(path, chunk);
  return chunk;
}

void SdlAudio::PlayMusic(const AudioClip& clip, bool loop) {
  if (!open_ || clip.path.empty()) return;
  if (music_path_ != clip.path) {
    Mix_HaltMusic();
    if (music_) Mix_FreeMusic(music_);
    music_ = Mix_LoadMUS(clip.path.c_str());
    music_path_ = music_ ? clip.path : std::string();
    if (!music_) {
      quellor::DebugLog("Audio: cannot open music " + clip.path + " (" + Mix_GetError() + ")");
      return;
    }
  }
  Mix_VolumeMusic(MixVolume(music_volume_));
  Mix_PlayMusic(music_, loop ? -1 : 1);
  paused_ = false;
}

void SdlAudio::StopMusic() {
  if (open_) Mix_HaltMusic();
  paused_ = false;
}

void SdlAudio::PauseMusic() {
  if (open_ && Mix_PlayingMusic()) {
    Mix_PauseMusic();
    paused_ = true;
  }
}

void SdlAudio::ResumeMusic() {
  if (open_ && paused_) Mix_ResumeMusic();
  paused_ = false;
}

bool SdlAudio::IsMusicPlaying() const { return open_ && Mix_PlayingMusic() && !paused_; }

void SdlAudio::SetMusicVolume(float volume) {
  music_volume_ = std::clamp(volume, 0.0f, 1.0f);
  if (open_) Mix_VolumeMusic(MixVolume(music_volume_));
}

void SdlAudio::PlayEffect(const AudioClip& clip, float volume) {
  if (!open_ || clip.path.empty()) return;
  Mix_Chunk* chunk = Chunk(clip.path);
  if (!chunk) return;
  int channel = Mix_PlayChannel(-1, chunk, 0);
  if (channel < 0) {
    // Every channel busy: the oldest one-shot gives way.
    channel = Mix_GroupOldest(-1);
    if (channel >= 0) channel = Mix_PlayChannel(channel, chunk, 0);
  }
  if (channel >= 0) Mix_Volume(channel, MixVolume(volume * effects_volume_));
}

int SdlAudio::EffectsPlaying() const { return open_ ? Mix_Playing(-1) : 0; }

}  // namespace engine::sdl
