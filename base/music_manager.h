#pragma once
// MusicManager: the static front of the one music player. Its emitter, the object
// "Music Emitter" with a sound source, is made on first use and kept across scenes.

#include <string>

#include "base/music_player.h"

namespace engine {
class GameObject;
}

class MusicManager {
 public:
  MusicManager() = delete;

  // Loads the clip resource at `name` ("Bgm/Title"); a missing one is logged and the
  // current track goes on.
  static void play(const std::string& name, float fadeOut, float fadeIn);
  static void play(const engine::AudioClipRef& clip, float fadeOut, float fadeIn);
  static void setLoop(bool t);
  static void pause();
  // Resumes a paused track where it stopped; starts a stopped one.
  static void unpause();
  static void setVolume(float volume, float duration);
  static bool isPlaying();

  static engine::GameObject* Emitter();
  static MusicPlayer* Player();
};
