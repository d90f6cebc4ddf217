#pragma once
// The engine: owns the scene, clocks, input, tweens, tasks and the platform services,
// and runs the frame loop. One engine is current at a time (the game's, or a test
// harness's); the free functions below reach the current one.
//
// One frame (Step):
//   input -> first-frame calls -> the back key to its owner (Component::OnBack) -> frame ticks -> web polling and async completions ->
//   tweens -> after-frame ticks -> draw (backend) -> UI pass and its overlay ->
//   destruction -> a requested scene load.

#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ad_service.h"
#include "engine/app_paths.h"
#include "engine/audio_system.h"
#include "engine/clipboard.h"
#include "engine/device_info.h"
#include "engine/picture_picker.h"
#include "engine/preferences.h"
#include "engine/protected_storage.h"
#include "engine/resource_store.h"
#include "engine/task_runner.h"
#include "engine/tween_runner.h"
#include "engine/ui_overlay.h"
#include "engine/clock.h"
#include "engine/input_state.h"
#include "engine/web_client.h"
#include "engine/world.h"

namespace engine {

class TextMeasurer;
class ImageCodec;
class ResourceStore;
class ComponentRegistry;
class TweenRunner;
class TaskRunner;

// What draws the frame. The null backend draws nothing.
class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  // The scene, after the after-frame ticks.
  virtual void Draw(World& world) = 0;
  // The labels of the UI pass, over the scene; then the frame is shown.
  virtual void DrawOverlay(const UiOverlay& overlay) { (void)overlay; }
};

struct EngineOptions {
  AppPaths paths = AppPaths::FromEnvironment();
  // Extra resource and scene folders searched after assets/resources and assets/scenes.
  std::vector<std::filesystem::path> extra_resource_roots;
  std::vector<std::filesystem::path> extra_scene_roots;
  int screen_width = 720, screen_height = 1280;
  float screen_dpi = 320;
  std::shared_ptr<TextMeasurer> text_measurer;  // null: EstimateTextMeasurer
  std::shared_ptr<ImageCodec> image_codec;      // null: pictures cannot be decoded
  std::shared_ptr<RenderBackend> renderer;      // null: nothing is drawn
  const ComponentRegistry* registry = nullptr;  // null: ComponentRegistry::Global()
  WebSettings web;  // the shipped-files folder is added to its file roots
  std::shared_ptr<AudioOutput> audio;           // null: NullAudioOutput
  std::shared_ptr<Clipboard> clipboard;         // null: kept in memory
  bool use_secret_service = true;               // else protected storage is the file
};

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The current engine (the last one constructed that is still alive).
  static Engine& Current();
  static Engine* CurrentOrNull();

  World& Scene() { return *world_; }
  Clock& Time() { return clock_; }
  InputState& Input() { return input_; }
  // Real seconds since the last frame that took up input (or since the start): what
  // only decorates (a blinking badge) comes to rest when nobody is there.
  double SecondsSinceInput() const { return clock_.real_time - last_input_time_; }
  TweenRunner& Tweens() { return *tweens_; }
  TaskRunner& Tasks() { return *tasks_; }
  ResourceStore& Resources() { return *resources_; }
  WebClient& Web() { return *web_; }
  // Created on first use: $XDG_CONFIG_HOME/quellor/preferences.json.
  Preferences& Prefs();
  ProtectedStorage& Secrets();
  AudioOutput& Audio() { return *audio_; }
  Clipboard& SystemClipboard() { return *clipboard_; }
  DeviceInfo& Device() { return device_; }
  AdService& Ads() { return ads_; }
  PicturePicker& Picker() { return picker_; }
  // Filled during the UI pass of the current frame.
  UiOverlay& Overlay() { return overlay_; }
  TextMeasurer& Measurer() { return *measurer_; }
  // The player's text size (1, 1.25, 1.5): every label grows by it as far as its box
  // allows (engine/text.h).
  float TextScale() const { return text_scale_; }
  void SetTextScale(float scale) { text_scale_ = scale; }
  ImageCodec* Codec() { return options_.image_codec.get(); }
  const EngineOptions& Options() const { return options_; }
  const AppPaths& Paths() const { return options_.paths; }

  // Runs one frame of real_seconds. The frame is drawn only when what it shows differs
  // from the last drawn frame (or a redraw was asked for) and drawing is not suspended.
  void Step(float real_seconds);
  // Whether the last Step drew (the backend then shows the frame).
  bool FrameDrawn() const { return frame_drawn_; }
  // The next frame is drawn even if nothing in it changed (the window was exposed,
  // resized, or its picture is wanted).
  void RequestRedraw() { redraw_ = true; }
  // Minimised or hidden: frames run, nothing is drawn; a redraw follows the end.
  void SuspendDrawing(bool suspended);
  bool DrawingSuspended() const { return drawing_suspended_; }
  // Whether the last Step took up a web reply, gave a component its first frame or
  // asked for a scene: what follows from it (a state entered, the next request) should
  // not wait a whole frame period.
  bool FrameWasBusy() const { return frame_busy_; }

  // Loads a scene at the end of the current frame: every root that does not survive
  // scene changes is destroyed, then assets/scenes/<name>.json is built.
  void LoadScene(std::string name);
  // Loads at once (between frames only); false with a log line when it fails.
  bool LoadSceneNow(const std::string& name);
  const std::string& SceneName() const { return scene_name_; }

  // A layout resource built under parent (null: as a root); null and a log line
  // naming the file and reason when it fails.
  GameObject* Instantiate(std::string_view path, GameObject* parent = nullptr);
  GameObject* Instantiate(std::string_view path, GameObject* parent, std::string& error);

  // The game asked to quit; the backend ends its loop.
  void Quit() { quit_ = true; }
  bool QuitRequested() const { return quit_; }

  // Screen pixels (origin top-left) to canvas units (origin at the centre, y up).
  Vec2 ScreenToCanvas(Vec2 pixel) const;
  Vec2 CanvasToScreen(Vec2 canvas) const;
  int ScreenWidth() const { return screen_width_; }
  int ScreenHeight() const { return screen_height_; }
  void SetScreenSize(int width, int height);

  // Hooks for services added by the layers above (web client, audio...): called
  // once per frame in the async phase, before the task runner resumes waiters.
  void AddFramePoller(std::function<void()> poll) { pollers_.push_back(std::move(poll)); }

 private:
  std::optional<std::filesystem::path> LocateScene(const std::string& name) const;

  EngineOptions options_;
  Engine* previous_ = nullptr;
  std::unique_ptr<World> world_;
  Clock clock_;
  InputState input_;
  std::unique_ptr<TweenRunner> tweens_;
  std::unique_ptr<TaskRunner> tasks_;
  std::unique_ptr<ResourceStore> resources_;
  std::unique_ptr<WebClient> web_;
  std::unique_ptr<Preferences> prefs_;
  std::unique_ptr<ProtectedStorage> secrets_;
  std::shared_ptr<AudioOutput> audio_;
  std::shared_ptr<Clipboard> clipboard_;
  DeviceInfo device_;
  AdService ads_;
  PicturePicker picker_;
  UiOverlay overlay_;
  std::shared_ptr<TextMeasurer> measurer_;
  float text_scale_ = 1;
  std::vector<std::function<void()>> pollers_;
  std::string scene_name_, pending_scene_;
  bool quit_ = false;
  bool frame_drawn_ = false, redraw_ = true, drawing_suspended_ = false, frame_busy_ = false;
  uint64_t drawn_signature_ = 0;
  double last_input_time_ = 0;
  int screen_width_ = 720, screen_height_ = 1280;
};

// The current engine's parts.
inline World& Scene() { return Engine::Current().Scene(); }
inline Clock& Time() { return Engine::Current().Time(); }
inline InputState& Input() { return Engine::Current().Input(); }
inline TweenRunner& Tweens() { return Engine::Current().Tweens(); }
inline TaskRunner& Tasks() { return Engine::Current().Tasks(); }
inline ResourceStore& Resources() { return Engine::Current().Resources(); }
inline WebClient& Web() { return Engine::Current().Web(); }
inline Preferences& Prefs() { return Engine::Current().Prefs(); }
inline ProtectedStorage& Secrets() { return Engine::Current().Secrets(); }
inline AudioOutput& Audio() { return Engine::Current().Audio(); }
inline DeviceInfo& Device() { return Engine::Current().Device(); }
inline AdService& Ads() { return Engine::Current().Ads(); }
inline PicturePicker& Picker() { return Engine::Current().Picker(); }
// From OnUiPass: a label drawn over the screen this frame.
inline void DrawLabel(OverlayLabel label) { Engine::Current().Overlay().DrawLabel(std::move(label)); }
// Global find by name among objects active in the scene.
inline GameObject* Find(std::string_view name) { return Engine::Current().Scene().Find(name); }

}  // namespace engine
