#pragma once
// Named key-frame animations of the object's rectangle: offsets of position, turns
// and scale factors from where it stood when the clip started, and the image or
// text alpha, interpolated linearly between keys. When a clip ends the rectangle is
// put back as it was. Layout form:
//   {"type": "NamedAnimation", "clips": {"Shake": {"duration": 0.4, "loop": false,
//     "keys": [{"t": 0, "offset": [0, 0]}, {"t": 0.1, "offset": [-12, 0]}, ...]}},
//    "play_when_shown": ""}

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/geometry.h"

namespace engine {

struct AnimationKey {
  float t = 0;
  Vec2 offset;
  float rotation = 0;
  float scale = 1;
  std::optional<float> alpha;
};

struct AnimationClip {
  float duration = 0;
  bool loop = false;
  std::vector<AnimationKey> keys;  // ordered by t
};

class NamedAnimation : public Component {
 public:
  std::map<std::string, AnimationClip, std::less<>> clips;
  std::string play_when_shown;  // clip started on each activation, if any

  // Starts (or restarts) a clip; false when there is none of that name.
  bool Play(std::string_view name);
  // Without a name: the first clip.
  bool Play();
  void Stop();
  bool IsPlaying() const { return playing_ != nullptr; }
  const std::string& Current() const { return current_; }

  void Configure(const LayoutFields& fields) override;

 protected:
  void OnActivate() override;
  void OnDeactivate() override { Stop(); }
  void OnFrame() override;

 private:
  void Apply(const AnimationKey& key);
  const AnimationClip* playing_ = nullptr;
  std::string current_;
  float time_ = 0;
  Vec2 base_position_;
  float base_rotation_ = 0;
  Vec3 base_scale_;
};

}  // namespace engine
