/*
 * Plays key-frame clips by moving the object's rectangle relative to a saved base. Configure fills
 * the clip map; Play stores the current rectangle as the base; OnFrame advances the time, mixes
 * the two surrounding keys and lets Apply write base plus mix; Stop writes the base back. Since
 * Apply starts from the base each time, offsets do not add up over frames. playing_ points into
 * clips, so a clip must not be erased while it plays.
 */
#include "engine/named_animation.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/image.h"
#include "engine/layout_fields.h"
#include "engine/text.h"

namespace engine {

void NamedAnimation::Configure(const LayoutFields& f) {
  play_when_shown = f.String("play_when_shown", play_when_shown);
  const nlohmann::json* raw = f.Raw("clips");
  if (!raw) return;
  if (!raw->is_object()) { f.Error("clips", "must be an object of named clips"); return; }
  // The nested readers report here, and the messages are passed on through f at the end, since its
  // own error list is private.
  std::vector<std::string> errors;
  for (auto it = raw->begin(); it != raw->end(); ++it) {
    LayoutFields clip_fields(*it, f.Where() + ": clip " + it.key(), nullptr, errors);
    AnimationClip clip;
    clip.duration = clip_fields.Float("duration", 0);
    clip.loop = clip_fields.Bool("loop", false);
    const nlohmann::json* keys = clip_fields.Raw("keys");
    if (keys && keys->is_array()) {
      for (const auto& k : *keys) {
        LayoutFields kf(k, f.Where() + ": clip " + it.key() + ": key", nullptr, errors);
        AnimationKey key;
        key.t = kf.Float("t", 0);
        key.offset = kf.GetVec2("offset", {});
        key.rotation = kf.Float("rotation", 0);
        key.scale = kf.Float("scale", 1);
        if (kf.Has("alpha")) key.alpha = kf.Float("alpha", 1);
        clip.keys.push_back(key);
      }
    } else if (keys) {
      errors.push_back(f.Where() + ": clip " + it.key() + ": \"keys\" must be a list");
    }
    // OnFrame needs the keys in order of t. A stable sort keeps keys of equal t in file order, so
    // such a pair makes a jump from the first to the second.
    std::stable_sort(clip.keys.begin(), clip.keys.end(),
                     [](const AnimationKey& a, const AnimationKey& b) { return a.t < b.t; });
    clips[it.key()] = std::move(clip);
  }
  for (const auto& e : errors) f.Error("clips", e);
}

bool NamedAnimation::Play(std::string_view name) {
  auto it = clips.find(name);
  if (it == clips.end()) return false;
  // Stopping first restores the rectangle; otherwise a restart at offset -12 from x = 100 would
  // save 88 as the new base.
  if (playing_) Stop();
  RectTransform& r = Rect();
  base_position_ = r.anchored_position;
  base_rotation_ = r.rotation;
  base_scale_ = r.scale;
  playing_ = &it->second;
  // Taken from the map, because name may be a view of current_, which Stop has just cleared.
  current_ = it->first;
  time_ = 0;
  if (!playing_->keys.empty()) Apply(playing_->keys.front());
  return true;
}

bool NamedAnimation::Play() { return !clips.empty() && Play(clips.begin()->first); }

void NamedAnimation::Stop() {
  if (!playing_) return;
  RectTransform& r = Rect();
  r.anchored_position = base_position_;
  r.rotation = base_rotation_;
  r.scale = base_scale_;
  playing_ = nullptr;
  current_.clear();
}

void NamedAnimation::OnActivate() {
  if (!play_when_shown.empty()) Play(play_when_shown);
}

void NamedAnimation::Apply(const AnimationKey& key) {
  RectTransform& r = Rect();
  r.anchored_position = base_position_ + key.offset;
  r.rotation = base_rotation_ + key.rotation;
  r.scale = base_scale_ * key.scale;
  if (key.alpha) {
    if (auto* image = Object().GetComponent<Image>()) image->color.a = *key.alpha;
    if (auto* text = Object().GetComponent<Text>()) text->color.a = *key.alpha;
  }
}

void NamedAnimation::OnFrame() {
  if (!playing_) return;
  time_ += Engine::Current().Time().frame_time;
  const AnimationClip& clip = *playing_;
  if (time_ >= clip.duration) {
    if (clip.loop && clip.duration > 0) {
      // Keeps the overshoot, so 0.5 in a clip of 0.4 goes on at 0.1.
      time_ = std::fmod(time_, clip.duration);
    } else {
      // Stop puts the rectangle back at once, so what lasts of the final key is its alpha.
      if (!clip.keys.empty()) Apply(clip.keys.back());
      Stop();
      return;
    }
  }
  const auto& keys = clip.keys;
  if (keys.empty()) return;
  auto next = std::find_if(keys.begin(), keys.end(), [&](const AnimationKey& k) { return k.t > time_; });
  if (next == keys.begin()) { Apply(keys.front()); return; }
  if (next == keys.end()) { Apply(keys.back()); return; }
  const AnimationKey& a = *(next - 1);
  const AnimationKey& b = *next;
  float t = b.t > a.t ? (time_ - a.t) / (b.t - a.t) : 1;
  AnimationKey mixed;
  mixed.offset = Lerp(a.offset, b.offset, t);
  mixed.rotation = Lerp(a.rotation, b.rotation, t);
  mixed.scale = Lerp(a.scale, b.scale, t);
  if (a.alpha && b.alpha) mixed.alpha = Lerp(*a.alpha, *b.alpha, t);
  Apply(mixed);
}

}  // namespace engine
