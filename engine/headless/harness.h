#pragma once
// The headless test harness: an engine with the null backend (no window, no sound;
// text measured with the real fonts, pictures decoded for real), a private temporary
// folder for preferences, data and cache, a fixed frame time, a seeded random source
// and a capture of the debug log.
//
//   engine::Harness h;                       // 1/30 s frames, 720 x 1280 screen
//   ASSERT_TRUE(h.LoadScene("Title"));
//   h.Step(2);
//   EXPECT_TRUE(h.Tap("OK_Button"));         // taps its centre, runs one frame
//   h.PressBack();                           // Escape, one frame
//   EXPECT_TRUE(h.Type("Name_Input", "abc"));
//   h.StepSeconds(1.5f);
//   EXPECT_EQ(h.TextOf("Message_Text"), "Hello");

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/debug_log.h"
#include "engine/engine.h"

namespace engine {

struct HarnessOptions {
  float frame_time = 1.0f / 30;
  int screen_width = 720, screen_height = 1280;
  float screen_dpi = 320;
  uint64_t seed = 1;
  // Assets folder: the source tree's assets/ by default.
  std::filesystem::path assets;
  // Searched after assets/resources and assets/scenes (e.g. assets/test/...).
  std::vector<std::filesystem::path> extra_resource_roots, extra_scene_roots;
  std::filesystem::path generated_shipped;  // shipped files the build made (AppPaths::generated_shipped)
  bool real_fonts = true;
  // Null: nothing is drawn (the null backend).
  std::shared_ptr<RenderBackend> renderer;
  // Null: nothing is heard (a test may pass one that records what is played).
  std::shared_ptr<AudioOutput> audio;
};

class Harness {
 public:
  explicit Harness(HarnessOptions options = {});
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  Engine& GetEngine() { return *engine_; }
  World& Scene() { return engine_->Scene(); }
  // The private folder the engine's config/data/cache live in.
  const std::filesystem::path& Folder() const { return folder_; }

  // Loads the scene now and runs no frame; false (see Log()) when it fails.
  bool LoadScene(const std::string& name);
  GameObject* Instantiate(std::string_view path, GameObject* parent = nullptr);

  void Step(int frames = 1);
  // Enough frames for seconds of game time at the fixed frame time.
  void StepSeconds(float seconds);
  // Steps until done() is true, at most max_frames; returns done().
  bool StepUntil(const std::function<bool()>& done, int max_frames = 3000);

  // Presses and releases at the centre of the active object of that name, then runs
  // one frame. True when the object was found and the press landed on it or on one
  // of its descendants (false when it is missing, hidden or covered).
  bool Tap(std::string_view name);
  // Same at a canvas point.
  void TapAt(Vec2 canvas_position);
  // Presses at the object's centre, moves by delta in steps, releases; one frame per step.
  bool Drag(std::string_view name, Vec2 delta, int steps = 5);
  // The back key (Escape) goes down and up; one frame.
  void PressBack();
  // A key goes down (with Shift held when shift) and up; one frame.
  void PressKey(Key key, bool shift = false);
  // The window loses focus (the player switched away, or a phone's app went to the
  // background); one frame.
  void LoseFocus();
  // Taps the input field, types text at the end of its content, then ends editing as a
  // tap elsewhere would when end_edit; one frame each.
  bool Type(std::string_view name, const std::string& text, bool end_edit = true);

  // Reading what an element shows; the object is found as engine::Find does (active
  // ones only) unless said otherwise.
  GameObject* Find(std::string_view name) const { return engine_->Scene().Find(name); }
  // Any object of that name, active or not (depth-first over the scene).
  GameObject* FindAny(std::string_view name) const;
  bool IsActive(std::string_view name) const { return Find(name) != nullptr; }
  // The shown text of its Text, or of its InputField, or of the first Text below it;
  // empty when there is none.
  std::string TextOf(std::string_view name) const;
  // Its Image colour, else Text, else SpriteView; white when it has none.
  Color ColorOf(std::string_view name) const;
  Vec3 ScaleOf(std::string_view name) const;
  Vec3 WorldPositionOf(std::string_view name) const;
  Vec2 AnchoredPositionOf(std::string_view name) const;

  // Builds every layout resource (under a fresh Canvas) and loads every scene of the
  // engine's folders, one after the other, switches every object in it on and runs a
  // frame, so that each behaviour is created; returns one message per failure: a
  // layout that does not build (an unknown component type among them) and every log
  // line of a behaviour that misses a required element ("... is null !!!"). Callers
  // with all behaviours registered use it to prove the game's data loads.
  std::vector<std::string> CheckEveryLayout();

  // Debug-log lines written since the harness started.
  const std::vector<std::string>& Log() const { return *log_; }
  bool LogContains(std::string_view part) const;

 private:
  void CollectMissingElements(std::string_view what, size_t log_from,
                              std::vector<std::string>& failures) const;

  HarnessOptions options_;
  std::filesystem::path folder_;
  std::shared_ptr<std::vector<std::string>> log_;
  quellor::DebugLogSink previous_sink_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace engine
