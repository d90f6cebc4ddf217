#include "engine/sdl/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "common/debug_log.h"

namespace engine::sdl {
namespace {

constexpr int kEffectChannels = 16;

bool OpenDevice(const std::string& driver) {
  SDL_SetHint(SDL_HINT_AUDIODRIVER, driver.c_str());
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  // SDL's dummy driver sleeps one buffer's length (rounded down to whole ms) between
  // callbacks and two more before its thread ends, none of which can be woken: with
  // 1024 samples closing it took up to 70 ms; with 128 it woke 500 times a second and
  // mixed 1.45 times faster than real time, most of an idle game's CPU. 512 samples:
  // 90 wake-ups a second, closing within 35 ms.
  const int samples = driver == "dummy" ? 512 : 1024;
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, samples) == 0) return true;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}

// ALSA prints its complaints (no card, no "default" device) on standard error itself;
// they go to the debug log instead. Its handler is set through the library SDL loads.
extern "C" void AlsaErrorToLog(const char* file, int line, const char* function, int err, const char* format, ...) {
  (void)file, (void)line, (void)function, (void)err;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  quellor::DebugLog(std::string("Audio: ALSA: ") + text);
}

void QuietAlsa() {
  static const bool done = [] {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW);  // kept open: it holds our handler
    if (!alsa) return false;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    return set && set(&AlsaErrorToLog) == 0;
  }();
  (void)done;
}

std::vector<std::string> CompiledDrivers() {
  std::vector<std::string> names;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) names.emplace_back(SDL_GetAudioDriver(i));
  return names;
}

int MixVolume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

}  // namespace

std::vector<std::string> AudioDriversToTry(const std::string& chosen, const std::vector<std::string>& compiled,
                                           const std::function<const char*(const char*)>& env) {
  if (!chosen.empty()) return chosen == "dummy" ? std::vector<std::string>{"dummy"} : std::vector<std::string>{chosen, "dummy"};
  auto has = [&](const char* name) { return std::find(compiled.begin(), compiled.end(), name) != compiled.end(); };
  auto set = [&](const char* name) {
    const char* v = env(name);
    return v && *v;
  };
  // The sound servers only where the session has their sockets: their client libraries
  // complain on standard error when they find none (no XDG_RUNTIME_DIR, no daemon).
  const char* runtime = env("XDG_RUNTIME_DIR");
  auto socket = [&](const char* relative) {
    std::error_code ec;
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / relative, ec);
  };
  std::vector<std::string> order;
  if (has("pipewire") && (set("PIPEWIRE_REMOTE") || socket("pipewire-0"))) order.emplace_back("pipewire");
  if (has("pulseaudio") && (set("PULSE_SERVER") || socket("pulse/native"))) order.emplace_back("pulseaudio");
  if (has("alsa")) order.emplace_back("alsa");
  // A web page's Web Audio (it starts once the player has touched the page).
  if (has("emscripten")) order.emplace_back("emscripten");
  order.emplace_back("dummy");
  return order;
}

SdlAudio::SdlAudio() {
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
  // A driver named by SDL_AUDIODRIVER (or the headless run's "dummy") is taken as asked.
  const char* hint = SDL_GetHint(SDL_HINT_AUDIODRIVER);
  const std::string chosen = hint ? hint : "";
  std::string reasons;
  for (const auto& driver : AudioDriversToTry(chosen, CompiledDrivers(), [](const char* n) { return std::getenv(n); })) {
    if (driver == "alsa") QuietAlsa();
    open_ = OpenDevice(driver);
    if (open_) break;
    reasons += (reasons.empty() ? "" : "; ") + driver + ": " + SDL_GetError();
  }
  if (!open_) {
    quellor::Log(quellor::LogLevel::kWarning, std::string("Sound: off (") + reasons + ")");
    return;
  }
  const char* d = SDL_GetCurrentAudioDriver();
  driver_ = d ? d : "";
  if (chosen == "dummy") {
    quellor::DebugLog("Audio: the dummy driver, as asked");
  } else if (driver_ == "dummy") {
    // The one line a player sees about sound.
    quellor::Log(quellor::LogLevel::kInfo, "Sound: none (no sound server or card answered); playing silently");
    quellor::DebugLog("Audio: no sound device (" + reasons + "); using the dummy driver");
  } else {
    quellor::Log(quellor::LogLevel::kInfo, "Sound: " + driver_);
    if (!reasons.empty()) quellor::DebugLog("Audio: tried before: " + reasons);
  }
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
