#pragma once
// The gallery: the backend's own visual check. One screen with every kind of UI
// element, text in Latin, Traditional and Simplified Chinese and emoji, a tween that
// keeps running, a slider and an input field that show what they hold, and a button
// that plays a short sound.

#include "base/setup.h"
#include "engine/audio_clip.h"

namespace engine {
class AudioSource;
class GameObject;
class Text;
}

namespace quellor::app {

class GalleryScene : public TSetup_Behaviour {
 public:
  static void Register();

  void Configure(const engine::LayoutFields& fields) override;
  int Presses() const { return presses_; }

 protected:
  void Setup(TSetup& s) override;

 private:
  void Pulse();
  void Sweep();

  engine::AudioClipRef Click_AudioClip;
  engine::AudioClipRef Music_AudioClip;  // the sound test's music, looped while the toggle is on
  engine::AudioSource* sound_ = nullptr;
  engine::GameObject* pulse_ = nullptr;
  engine::GameObject* progress_ = nullptr;
  int presses_ = 0;
};

}  // namespace quellor::app
