/*
 * Moves a list of particles and emits new ones while the effect is running. Play empties the list
 * and fires the burst; OnFrame then ages, moves and removes particles before it emits more, and it
 * keeps doing the first part after emission has ended. Particles hold their own position, so those
 * in flight do not follow the object.
 */
#include "engine/particle_effect.h"

#include <cmath>
#include <numbers>

#include "common/random_source.h"
#include "engine/engine.h"
#include "engine/layout_fields.h"

namespace engine {

void ParticleEffect::Configure(const LayoutFields& f) {
  duration = f.Float("duration", duration);
  loop = f.Bool("loop", loop);
  rate = f.Float("rate", rate);
  burst = f.Int("burst", burst);
  lifetime = f.Float("lifetime", lifetime);
  speed = f.Float("speed", speed);
  speed_spread = f.Float("speed_spread", speed_spread);
  direction = f.Float("direction", direction);
  spread = f.Float("spread", spread);
  size = f.Float("size", size);
  gravity = f.GetVec2("gravity", gravity);
  start_color = f.GetColor("start_color", start_color);
  end_color = f.GetColor("end_color", end_color);
  // Sprite gives null for a missing key, which would wipe a sprite already set.
  if (f.Has("sprite")) sprite = f.Sprite("sprite");
  int max = f.Int("max_particles", static_cast<int>(max_particles));
  max_particles = max > 0 ? static_cast<size_t>(max) : 0;
  play_when_shown = f.Bool("play_when_shown", play_when_shown);
}

void ParticleEffect::OnActivate() {
  if (play_when_shown) Play();
}

void ParticleEffect::Play() {
  particles_.clear();
  emitting_ = true;
  elapsed_ = 0;
  carry_ = 0;
  Emit(burst);
}

void ParticleEffect::Stop() { emitting_ = false; }

void ParticleEffect::Clear() {
  particles_.clear();
  emitting_ = false;
}

Color ParticleEffect::ColorOf(const Particle& p) const {
  return Lerp(start_color, end_color, p.lifetime > 0 ? Clamp01(p.age / p.lifetime) : 1);
}

void ParticleEffect::Emit(int count) {
  RandomSource& random = RandomSource::Shared();
  Vec3 origin = Rect().WorldPosition();
  for (int i = 0; i < count && particles_.size() < max_particles; ++i) {
    // A draw of 0.75 with direction 90 and spread 360 gives 90 + 0.25 * 360 = 180 degrees.
    float angle = (direction + (random.NextUnit() - 0.5f) * spread) * std::numbers::pi_v<float> / 180;
    float v = speed * (1 + speed_spread * random.NextUnit());
    particles_.push_back(Particle{{origin.x, origin.y}, {std::cos(angle) * v, std::sin(angle) * v}, 0, lifetime, size});
  }
}

void ParticleEffect::OnFrame() {
  float dt = Engine::Current().Time().frame_time;
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
  }
  // Removing first frees room under max_particles for this frame's emission.
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
  if (!emitting_) return;
  elapsed_ += dt;
  // The fraction is carried over: at rate 20 a frame of 0.016 s adds 0.32, so the fourth reaches
  // 1.28, emits one and keeps 0.28.
  carry_ += rate * dt;
  int n = static_cast<int>(carry_);
  carry_ -= static_cast<float>(n);
  Emit(n);
  if (elapsed_ >= duration) {
    if (loop) elapsed_ = 0;
    else emitting_ = false;
  }
}

}  // namespace engine
