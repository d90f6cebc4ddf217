/*
 * Changes objects over time. Helpers such as Move build a start step and an update step for
 * Custom, which stores them as an entry; Advance waits out the delay, runs the start step once and
 * feeds the update step eased progress until the duration is over. A Tween finds its entry by id
 * on each call, so a handle to an ended tween does nothing. Entries added while Advance runs wait
 * in added_, and killing only marks them, so the list being walked keeps its shape.
 */
#include "engine/tween_runner.h"

#include <memory>

#include "engine/game_object.h"
#include "engine/group_alpha.h"
#include "engine/image.h"
#include "engine/sprite_view.h"
#include "engine/text.h"

namespace engine {

Tween& Tween::SetEase(Ease ease) {
  if (auto* e = runner_ ? runner_->FindEntry(id_) : nullptr) e->ease = ease;
  return *this;
}

Tween& Tween::SetDelay(float seconds) {
  // On a tween already running this pauses it, since Advance looks at the delay before the started
  // flag.
  if (auto* e = runner_ ? runner_->FindEntry(id_) : nullptr) e->delay = seconds;
  return *this;
}

Tween& Tween::SetRealTime(bool real) {
  if (auto* e = runner_ ? runner_->FindEntry(id_) : nullptr) e->real_time = real;
  return *this;
}

Tween& Tween::OnStart(std::function<void()> callback) {
  if (auto* e = runner_ ? runner_->FindEntry(id_) : nullptr) e->on_start = std::move(callback);
  return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
  if (auto* e = runner_ ? runner_->FindEntry(id_) : nullptr) e->on_complete = std::move(callback);
  return *this;
}

void Tween::Kill(bool complete) {
  auto* e = runner_ ? runner_->FindEntry(id_) : nullptr;
  if (!e) return;
  if (complete) runner_->Finish(*e, true);
  else e->done = true;
}

bool Tween::Active() const { return runner_ && runner_->FindEntry(id_) != nullptr; }

// The pointer is good only until the lists change, so it must not be used after a callback has
// run.
TweenRunner::Entry* TweenRunner::FindEntry(uint64_t id) {
  for (auto* list : {&entries_, &added_})
    for (auto& e : *list)
      if (e.id == id && !e.done) return &e;
  return nullptr;
}

Tween TweenRunner::Custom(GameObject* target, float duration, std::function<void()> start,
                          std::function<void(float)> update) {
  Entry e;
  e.id = ++last_id_;
  // Tells a tween that never had a target from one whose target is gone; only the latter is
  // dropped.
  e.has_target = target != nullptr;
  e.target = target;
  e.duration = duration;
  e.start = std::move(start);
  e.update = std::move(update);
  (advancing_ ? added_ : entries_).push_back(std::move(e));
  return Tween(this, last_id_);
}

Tween TweenRunner::Move(GameObject& target, Vec2 to, float duration) {
  // Shared because the start and update steps are separate closures. It is filled once the delay
  // is over, so the move begins from where the object is then.
  auto from = std::make_shared<Vec2>();
  Ref<GameObject> ref(&target);
  return Custom(&target, duration, [=] { *from = ref->Rect().anchored_position; },
                [=](float t) { ref->Rect().anchored_position = Lerp(*from, to, t); });
}

Tween TweenRunner::MoveWorld(GameObject& target, Vec3 to, float duration) {
  auto from = std::make_shared<Vec3>();
  Ref<GameObject> ref(&target);
  return Custom(&target, duration, [=] { *from = ref->Rect().WorldPosition(); },
                [=](float t) { ref->Rect().SetWorldPosition(Lerp(*from, to, t)); });
}

Tween TweenRunner::Scale(GameObject& target, Vec3 to, float duration) {
  auto from = std::make_shared<Vec3>();
  Ref<GameObject> ref(&target);
  return Custom(&target, duration, [=] { *from = ref->Rect().scale; },
                [=](float t) { ref->Rect().scale = Lerp(*from, to, t); });
}

Tween TweenRunner::Fade(GameObject& target, float to, float duration) {
  auto from = std::make_shared<float>(1.0f);
  Ref<GameObject> ref(&target);
  // The first of these components found is the one faded. It is looked up on each step, so no
  // pointer to a component is held between frames.
  auto slot = [ref]() -> float* {
    if (auto* g = ref->GetComponent<GroupAlpha>()) return &g->alpha;
    if (auto* i = ref->GetComponent<Image>()) return &i->color.a;
    if (auto* t = ref->GetComponent<Text>()) return &t->color.a;
    if (auto* s = ref->GetComponent<SpriteView>()) return &s->color.a;
    return nullptr;
  };
  return Custom(&target, duration, [=] { if (float* a = slot()) *from = *a; },
                [=](float t) { if (float* a = slot()) *a = Lerp(*from, to, t); });
}

// Unlike Fade, this changes all three kinds of component, each from its own starting colour.
Tween TweenRunner::Colorize(GameObject& target, Color to, float duration) {
  struct From { Color image, text, sprite; };
  auto from = std::make_shared<From>();
  Ref<GameObject> ref(&target);
  return Custom(&target, duration,
                [=] {
                  if (auto* i = ref->GetComponent<Image>()) from->image = i->color;
                  if (auto* x = ref->GetComponent<Text>()) from->text = x->color;
                  if (auto* s = ref->GetComponent<SpriteView>()) from->sprite = s->color;
                },
                [=](float t) {
                  if (auto* i = ref->GetComponent<Image>()) i->color = Lerp(from->image, to, t);
                  if (auto* x = ref->GetComponent<Text>()) x->color = Lerp(from->text, to, t);
                  if (auto* s = ref->GetComponent<SpriteView>()) s->color = Lerp(from->sprite, to, t);
                });
}

Tween TweenRunner::Value(float from, float to, float duration, std::function<void(float)> update,
                         GameObject* target) {
  return Custom(target, duration, nullptr,
                [=, update = std::move(update)](float t) { if (update) update(Lerp(from, to, t)); });
}

Tween TweenRunner::DelayedCall(float delay, std::function<void()> call, GameObject* target) {
  // With a duration of 0 the tween completes in the same Advance that ends the delay.
  Tween t = Custom(target, 0, nullptr, nullptr);
  t.SetDelay(delay).OnComplete(std::move(call));
  return t;
}

// The entry is marked done and its callbacks are moved out before one runs, since a callback may
// add or kill tweens and so move or end this entry. With the target gone, none of them runs.
void TweenRunner::Finish(Entry& e, bool run_complete) {
  if (e.done) return;
  e.done = true;
  auto start = std::move(e.start);
  auto on_start = std::move(e.on_start);
  auto update = std::move(e.update);
  auto on_complete = std::move(e.on_complete);
  bool started = e.started;
  bool target_gone = e.has_target && !e.target.Get();
  if (target_gone) return;
  if (!started) {
    if (start) start();
    if (on_start) on_start();
  }
  // Passes the end value directly, without the ease.
  if (update) update(1);
  if (run_complete && on_complete) on_complete();
}

int TweenRunner::Kill(GameObject& target, bool complete) {
  // Ids are gathered first because a callback run by Finish may change the lists. The count
  // returned includes tweens that such a callback has already ended.
  std::vector<uint64_t> ids;
  for (auto* list : {&entries_, &added_})
    for (auto& e : *list)
      if (!e.done && e.has_target && e.target.Get() == &target) ids.push_back(e.id);
  for (uint64_t id : ids)
    if (Entry* e = FindEntry(id)) {
      if (complete) Finish(*e, true);
      else e->done = true;
    }
  return static_cast<int>(ids.size());
}

void TweenRunner::KillAll() {
  for (auto& e : entries_) e.done = true;
  for (auto& e : added_) e.done = true;
}

size_t TweenRunner::ActiveCount() const {
  size_t n = 0;
  for (auto* list : {&entries_, &added_})
    for (auto& e : *list) n += e.done ? 0 : 1;
  return n;
}

void TweenRunner::Advance(float frame_time, float real_frame_time) {
  advancing_ = true;
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    if (e.done) continue;
    if (e.has_target && !e.target.Get()) { e.done = true; continue; }
    float dt = e.real_time ? real_frame_time : frame_time;
    if (e.delay > 0) {
      e.delay -= dt;
      if (e.delay > 1e-6f) continue;  // float steps must not cost a whole frame
      // A delay of 0.05 in a frame of 0.08 leaves 0.03, which counts towards the duration.
      dt = -e.delay;
      e.delay = 0;
    }
    if (!e.started) {
      e.started = true;
      if (e.start) e.start();
      // A copy is called, since the callback may kill this tween with completion, which moves
      // on_start out of the entry.
      if (e.on_start) { auto cb = e.on_start; cb(); }
      if (e.done) continue;
    }
    e.elapsed += dt;
    float t = e.duration > 0 ? std::min(e.elapsed / e.duration, 1.0f) : 1.0f;
    if (e.update) e.update(Evaluate(e.ease, t));
    // The update step may have killed the tween, and then on_complete must not run here.
    if (t >= 1 && !e.done) {
      e.done = true;
      if (e.on_complete) { auto cb = std::move(e.on_complete); cb(); }
    }
  }
  advancing_ = false;
  std::erase_if(entries_, [](const Entry& e) { return e.done; });
  // Tweens added during this Advance take their first step in the next; those killed in the
  // meantime are erased below.
  for (auto& e : added_) entries_.push_back(std::move(e));
  added_.clear();
  std::erase_if(entries_, [](const Entry& e) { return e.done; });
}

}  // namespace engine
