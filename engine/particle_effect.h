#pragma once
// A small particle effect that starts each time its object is shown: it emits
// particles at a rate (plus an initial burst) for a duration, each flying off the
// object's position in a random direction within the spread, falling with gravity and
// fading from start to end colour over its lifetime. Coordinates are the root space
// of the object (canvas units under a Canvas).

#include <vector>

#include "engine/component.h"
#include "engine/geometry.h"
#include "engine/sprite.h"

namespace engine {

struct Particle {
  Vec2 position, velocity;
  float age = 0, lifetime = 1, size = 8;
};

class ParticleEffect : public Component {
 public:
  float duration = 1;   // seconds of emission
  bool loop = false;
  float rate = 20;      // particles per second
  int burst = 0;        // particles at the start
  float lifetime = 1;
  float speed = 100, speed_spread = 0.5f;  // spread: fraction of speed added at random
  float direction = 90, spread = 360;      // degrees
  float size = 8;
  Vec2 gravity{0, -200};
  Color start_color, end_color{1, 1, 1, 0};
  SpriteRef sprite;
  size_t max_particles = 256;
  bool play_when_shown = true;

  void Play();
  void Stop();  // stops emitting; live particles finish
  void Clear();
  bool IsPlaying() const { return emitting_ || !particles_.empty(); }
  const std::vector<Particle>& Particles() const { return particles_; }
  Color ColorOf(const Particle& p) const;

  void Configure(const LayoutFields& fields) override;

 protected:
  void OnActivate() override;
  void OnDeactivate() override { Clear(); }
  void OnFrame() override;

 private:
  void Emit(int count);
  std::vector<Particle> particles_;
  bool emitting_ = false;
  float elapsed_ = 0, carry_ = 0;
};

}  // namespace engine
