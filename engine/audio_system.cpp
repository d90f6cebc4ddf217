/*
 * Tracks what is playing by adding up frame time against clip lengths, and sends start, stop,
 * volume and pause orders to the current Engine's AudioOutput. A source holds one main voice,
 * where 0 means none, plus a list of one-shot voices. The listener's volume and pause are shared
 * by all sources, so a change to either walks the sources found in the scene. The output is not
 * asked whether a voice has finished; OnFrame decides that.
 */
#include "engine/audio_system.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "common/state_reset.h"
#include "engine/engine.h"
#include "engine/layout_fields.h"

namespace engine {
namespace {

float g_listener_volume = 1;
bool g_listener_paused = false;
const quellor::StateReset kListener_Reset("AudioListener", [] {
  g_listener_volume = 1;
  g_listener_paused = false;
});

// Least significant byte first: 44 AC 00 00 gives 44100. The top byte is widened to unsigned
// before the shift so it cannot land in an int's sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }

AudioOutput& Output() { return Engine::Current().Audio(); }

std::vector<uint8_t> ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

float ReadClipLength(const std::filesystem::path& file) {
  auto b = ReadAll(file);
  if (b.size() >= 44 && std::equal(b.begin(), b.begin() + 4, "RIFF") &&
      std::equal(b.begin() + 8, b.begin() + 12, "WAVE")) {
    uint32_t byte_rate = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
      uint32_t size = Le32(&b[at + 4]);
      if (std::equal(b.begin() + at, b.begin() + at + 4, "fmt ") && at + 20 <= b.size())
        byte_rate = Le32(&b[at + 16]);
      // A size larger than the rest of the file is cut to the bytes present. With 352800 bytes at
      // 176400 per second the length is 2; a data chunk met before any fmt chunk gives 0.
      if (std::equal(b.begin() + at, b.begin() + at + 4, "data"))
        return byte_rate ? static_cast<float>(std::min<size_t>(size, b.size() - at - 8)) / byte_rate : 0;
      at += 8 + size + (size & 1);
    }
    return 0;
  }
  if (b.size() >= 58 && std::equal(b.begin(), b.begin() + 4, "OggS") && b[28] == 1 &&
      std::equal(b.begin() + 29, b.begin() + 35, "vorbis")) {
    // The identification packet starts at byte 28, after a 27-byte page header and one segment
    // entry; its sample rate lies 12 bytes further on.
    uint32_t rate = Le32(&b[40]);
    // The granule position of the last page counts the samples.
    for (size_t at = b.size() - 14; at > 0; --at) {
      if (b[at] == 'O' && b[at + 1] == 'g' && b[at + 2] == 'g' && b[at + 3] == 'S') {
        // The search starts 14 bytes before the end, so these eight bytes, at offsets 6 to 13 of
        // the page, are in range. 96000 samples at a rate of 48000 give 2 seconds.
        uint64_t granule = Le32(&b[at + 6]) | (uint64_t{Le32(&b[at + 10])} << 32);
        return rate ? static_cast<float>(granule) / rate : 0;
      }
    }
  }
  return 0;
}

AudioClipRef AudioOutput::LoadClip(const std::filesystem::path& file, std::string name) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->path = file.string();
  clip->length = ReadClipLength(file);
  return clip;
}

float AudioListener::Volume() { return g_listener_volume; }
void AudioListener::SetVolume(float volume) {
  g_listener_volume = std::clamp(volume, 0.0f, 1.0f);
  // With no engine yet, the value is only stored; sources pick it up through EffectiveVolume when
  // they start a voice.
  if (Engine* e = Engine::CurrentOrNull())
    for (auto* s : e->Scene().FindAll<AudioSource>()) s->ApplyVolume();
}
bool AudioListener::Paused() { return g_listener_paused; }
void AudioListener::SetPaused(bool paused) {
  g_listener_paused = paused;
  if (Engine* e = Engine::CurrentOrNull()) {
    for (auto* s : e->Scene().FindAll<AudioSource>()) {
      // Resuming the listener must not wake a source that was paused by itself. One-shots have no
      // pause of their own and follow the listener alone.
      if (s->voice_) e->Audio().SetPaused(s->voice_, paused || s->paused_);
      for (auto& shot : s->shots_) e->Audio().SetPaused(shot.voice, paused);
    }
  }
}

void AudioSource::Configure(const LayoutFields& f) {
  if (f.Has("clip")) clip = f.Clip("clip");
  loop = f.Bool("loop", loop);
  volume_ = std::clamp(f.Float("volume", volume_), 0.0f, 1.0f);
  play_when_shown = f.Bool("play_when_shown", play_when_shown);
}

// The three factors multiply: 0.5 for the source, 0.5 for the shot and 0.8 for the listener give
// 0.2.
float AudioSource::EffectiveVolume(float scale) const { return volume_ * scale * g_listener_volume; }

void AudioSource::ApplyVolume() {
  if (voice_) Output().SetVolume(voice_, EffectiveVolume(1));
  for (auto& s : shots_) Output().SetVolume(s.voice, EffectiveVolume(s.volume_scale));
}

void AudioSource::SetVolume(float volume) {
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  ApplyVolume();
}

void AudioSource::Play() {
  // The old voice is stopped and the state cleared before the checks below, so Play without a
  // clip, or on an inactive source, leaves the main voice silent. One-shots carry on.
  if (voice_) Output().Stop(voice_);
  voice_ = 0;
  playing_ = false;
  paused_ = false;
  time_ = 0;
  if (!clip || !ActiveAndEnabled()) return;
  voice_ = Output().Start(*clip, EffectiveVolume(1), loop);
  playing_ = voice_ != 0;
  if (playing_ && g_listener_paused) Output().SetPaused(voice_, true);
}

void AudioSource::PlayOneShot(const AudioClipRef& one_shot, float volume_scale) {
  if (!one_shot || !ActiveAndEnabled()) return;
  AudioOutput::Voice v = Output().Start(*one_shot, EffectiveVolume(volume_scale), false);
  if (v) shots_.push_back(Shot{v, one_shot->length, volume_scale});
}

void AudioSource::Stop() {
  // OnDeactivate and OnDestroy also end up here, so a missing engine is tolerated and the source's
  // own state is still cleared.
  Engine* e = Engine::CurrentOrNull();
  if (e && voice_) e->Audio().Stop(voice_);
  if (e)
    for (auto& s : shots_) e->Audio().Stop(s.voice);
  shots_.clear();
  voice_ = 0;
  playing_ = false;
  paused_ = false;
  time_ = 0;
}

void AudioSource::Pause() {
  if (!playing_ || paused_) return;
  paused_ = true;
  Output().SetPaused(voice_, true);
}

void AudioSource::UnPause() {
  if (!paused_) return;
  paused_ = false;
  // The voice stays held if the listener is paused; SetPaused on the listener releases it later.
  Output().SetPaused(voice_, g_listener_paused);
}

bool AudioSource::IsPlaying() const { return playing_ && !paused_; }

void AudioSource::OnActivate() {
  if (play_when_shown) Play();
}

void AudioSource::OnDeactivate() { Stop(); }

void AudioSource::OnFrame() {
  if (g_listener_paused) return;
  // Real time is used, so time_scale does not shift when a clip ends.
  float dt = Engine::Current().Time().unscaled_frame_time;
  if (playing_ && !paused_) {
    time_ += dt;
    float length = clip ? clip->length : 0;
    // A 2-second loop that reaches 2.5 wraps to 0.5. A loop of unknown length does not enter this
    // block, so fmod is not given a zero length.
    if (length <= 0 ? !loop : time_ >= length) {
      if (loop) {
        time_ = std::fmod(time_, length);
      } else {
        Output().Stop(voice_);
        voice_ = 0;
        playing_ = false;
        time_ = 0;
      }
    }
  }
  for (auto& s : shots_) s.left -= dt;
  // Voices are stopped before the erase, which discards their handles.
  for (auto& s : shots_)
    if (s.left <= 0) Output().Stop(s.voice);
  std::erase_if(shots_, [](const Shot& s) { return s.left <= 0; });
}

}  // namespace engine
