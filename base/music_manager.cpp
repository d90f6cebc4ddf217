// MusicManager.

#include "base/music_manager.h"

#include "common/debug_log.h"
#include "engine/audio_system.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/resource_store.h"

namespace {
// The emitter and its player, shared by the static methods. Emitter tests both on each call and
// makes again what is gone, so reach them through Emitter or Player.
engine::Ref<engine::GameObject> me;
engine::Ref<MusicPlayer> mp;
}  // namespace

engine::GameObject* MusicManager::Emitter() {
  if (!me) {
    engine::GameObject& emitter = engine::Scene().CreateObject("Music Emitter");
    emitter.SetSurvivesSceneChange(true);
    // The player works through this source; without one its methods do nothing.
    emitter.AddComponent<engine::AudioSource>();
    me = &emitter;
    // Forgets the player of an earlier emitter, so that the next step looks for one on the new
    // object.
    mp = nullptr;
  }
  if (!mp) {
    MusicPlayer* player = me->GetComponent<MusicPlayer>();
    // A player already on the emitter is taken over, so it does not get a second one.
    mp = player ? player : &me->AddComponent<MusicPlayer>();
  }
  return me.Get();
}

MusicPlayer* MusicManager::Player() {
  // Called for its effect: it fills mp.
  Emitter();
  return mp.Get();
}

void MusicManager::play(const std::string& name, float fadeOut, float fadeIn) {
  engine::AudioClipRef clip = engine::Resources().LoadClip(name);
  if (!clip) {
    quellor::DebugLog("MusicManager: no music \"" + name + "\"");
    return;
  }
  play(clip, fadeOut, fadeIn);
}

void MusicManager::play(const engine::AudioClipRef& clip, float fadeOut, float fadeIn) {
  Player()->playMusic(clip, fadeOut, fadeIn);
}

void MusicManager::setLoop(bool t) {
  // The flag sits on the source, and playMusic does not set it, so it need not be given again for
  // each track.
  if (engine::AudioSource* source = Player()->Source()) source->loop = t;
}

void MusicManager::pause() { Player()->pauseMusic(); }
void MusicManager::unpause() { Player()->unpauseMusic(); }
void MusicManager::setVolume(float volume, float duration) { Player()->setMusicVolume(volume, duration); }

bool MusicManager::isPlaying() {
  // Asking creates the emitter if there is none. A track that is fading out still counts as
  // playing.
  engine::AudioSource* source = Player()->Source();
  return source && source->IsPlaying();
}
