/*
 * Ties the world, clock, input, web client, tweens, tasks, sound and drawing together and drives
 * them one frame at a time through Step. A frame applies input, runs component callbacks and
 * finished background work, draws if the picture changed, and only then switches to a requested
 * scene. The current engine is a global pointer that Step and the destructor set to their own
 * engine and then put back, so several engines can take turns. Preferences and protected storage
 * are opened on first use.
 */
#include "engine/engine.h"

#include <cmath>

#include "common/debug_log.h"
#include "engine/component_registry.h"
#include "engine/frame_signature.h"
#include "engine/layout_loader.h"
#include "engine/resource_store.h"
#include "engine/task_runner.h"
#include "engine/text_measurer.h"
#include "engine/tween_runner.h"

namespace engine {
namespace {
Engine* g_current = nullptr;
}

Engine::Engine(EngineOptions options)
    : options_(std::move(options)),
      previous_(g_current),
      world_(std::make_unique<World>()),
      tweens_(std::make_unique<TweenRunner>()),
      tasks_(std::make_unique<TaskRunner>(clock_)) {
  std::vector<std::filesystem::path> roots{options_.paths.assets / "resources"};
  for (const auto& r : options_.extra_resource_roots) roots.push_back(r);
  resources_ = std::make_unique<ResourceStore>(std::move(roots), options_.image_codec.get());
  // Works on a copy, so options_.web stays as given; its own file roots come before the shipped
  // folders.
  WebSettings web = options_.web;
  web.file_roots.push_back(options_.paths.shipped);
  if (!options_.paths.generated_shipped.empty()) web.file_roots.push_back(options_.paths.generated_shipped);
  web_ = std::make_unique<WebClient>(std::move(web));
  audio_ = options_.audio ? options_.audio : std::make_shared<NullAudioOutput>();
  clipboard_ = options_.clipboard ? options_.clipboard : std::make_shared<Clipboard>();
  // The lambda holds its own shared_ptr, so the output lives as long as the loader does.
  resources_->SetClipLoader([audio = audio_](const std::filesystem::path& file, std::string name) {
    return audio->LoadClip(file, std::move(name));
  });
  // Must come before SetScreenSize, which passes on the density already stored in device_.
  device_.SetScreen(options_.screen_width, options_.screen_height, options_.screen_dpi);
  measurer_ = options_.text_measurer ? options_.text_measurer : std::make_shared<EstimateTextMeasurer>();
  SetScreenSize(options_.screen_width, options_.screen_height);
  g_current = this;
}

Engine::~Engine() {
  // Destroy the scene with this engine current: OnDestroy calls may reach it.
  Engine* outer = g_current;
  g_current = this;
  // Cleared while tweens_ still exists, so destroy callbacks can still reach it.
  world_->Clear();
  tweens_->KillAll();
  world_.reset();
  // If another engine was current it stays so; otherwise the one from before this engine's
  // construction returns. previous_ is not owned, so that engine must still be alive.
  g_current = outer == this ? previous_ : outer;
}

// Needs a living engine; code that may run without one uses CurrentOrNull.
Engine& Engine::Current() { return *g_current; }
Engine* Engine::CurrentOrNull() { return g_current; }

void Engine::SetScreenSize(int width, int height) {
  // An empty size changes nothing, so the last usable size stays in force.
  if (width <= 0 || height <= 0) return;
  screen_width_ = width;
  screen_height_ = height;
  world_->SetScreenSize(width, height);
  redraw_ = true;
  device_.SetScreen(width, height, device_.ScreenDpi());
}

Preferences& Engine::Prefs() {
  if (!prefs_) prefs_ = std::make_unique<Preferences>(options_.paths.config / "preferences.json");
  return *prefs_;
}

ProtectedStorage& Engine::Secrets() {
  if (!secrets_) secrets_ = ProtectedStorage::Open(options_.paths.data, options_.use_secret_service);
  return *secrets_;
}

// Pixels start at the top left with y down; the canvas has its origin in the centre with y up. On
// a 720x1280 screen at 2 pixels per unit, pixel (720, 0) becomes (180, 320).
Vec2 Engine::ScreenToCanvas(Vec2 pixel) const {
  const float scale = 1 / world_->PixelsPerUnit();
  return {(pixel.x - screen_width_ / 2.0f) * scale, (screen_height_ / 2.0f - pixel.y) * scale};
}

Vec2 Engine::CanvasToScreen(Vec2 canvas) const {
  const float scale = world_->PixelsPerUnit();
  return {canvas.x * scale + screen_width_ / 2.0f, screen_height_ / 2.0f - canvas.y * scale};
}

void Engine::Step(float real_seconds) {
  Engine* outer = g_current;
  g_current = this;
  clock_.Advance(real_seconds);
  // Asked before ApplyQueued uses up the queue, and after the clock advanced, so the time is this
  // frame's.
  if (input_.HasQueued()) last_input_time_ = clock_.real_time;
  input_.ApplyQueued(*world_);
  // Taken before any callback runs, to tell below whether a web request completed during this
  // frame.
  const uint64_t completed = web_->Completed();
  const bool started = world_->RunFirstFrames();
  if (input_.BackDown() && world_->OfferBack([this](const Component& c) { return input_.MayTakeKeys(c); }))
    input_.TakeBack();
  world_->RunFrame();
  web_->Poll();
  picker_.Poll();
  for (auto& poll : pollers_) poll();
  tasks_->Run();
  // Both times are needed: with time_scale 1, a stall of 2 seconds gives a frame_time of 1/3 but
  // an unscaled time of 2.
  tweens_->Advance(clock_.frame_time, clock_.unscaled_frame_time);
  world_->RunAfterFrame();
  overlay_.Clear();
  world_->RunUiPass();
  frame_drawn_ = false;
  if (options_.renderer && !drawing_suspended_) {
    const uint64_t signature = FrameSignature(*world_, overlay_);
    // An unchanged signature skips drawing. drawn_signature_ moves only when something is drawn,
    // so changes made while drawing is suspended are not lost.
    if (redraw_ || signature != drawn_signature_) {
      options_.renderer->Draw(*world_);
      options_.renderer->DrawOverlay(overlay_);
      drawn_signature_ = signature;
      redraw_ = false;
      frame_drawn_ = true;
    }
  }
  world_->FlushDestroyed();
  // Worked out before pending_scene_ is emptied, so a frame that switches scenes counts as busy.
  frame_busy_ = started || web_->Completed() != completed || !pending_scene_.empty();
  if (!pending_scene_.empty()) {
    std::string name = std::move(pending_scene_);
    // Emptied before loading, so a LoadScene call made during the load is kept for the next frame.
    pending_scene_.clear();
    LoadSceneNow(name);
  }
  g_current = outer;
}

void Engine::SuspendDrawing(bool suspended) {
  if (drawing_suspended_ != suspended)
    quellor::DebugLog(std::string("Drawing: ") + (suspended ? "suspended" : "resumed") + " at frame " +
                      std::to_string(clock_.frame_count));
  // Forces one draw on resuming, even if the signature has not changed meanwhile.
  if (drawing_suspended_ && !suspended) redraw_ = true;
  drawing_suspended_ = suspended;
}

// Only notes the name; Step loads it after the callbacks, so a component can call this without its
// scene being cleared around it. The last request in a frame wins.
void Engine::LoadScene(std::string name) { pending_scene_ = std::move(name); }

std::optional<std::filesystem::path> Engine::LocateScene(const std::string& name) const {
  if (!ResourceStore::IsSafePath(name)) return std::nullopt;
  // The first match wins, so an extra root can add scenes but not replace one from the assets.
  std::vector<std::filesystem::path> roots{options_.paths.assets / "scenes"};
  for (const auto& r : options_.extra_scene_roots) roots.push_back(r);
  for (const auto& root : roots) {
    auto file = root / (name + ".json");
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) return file;
  }
  return std::nullopt;
}

bool Engine::LoadSceneNow(const std::string& name) {
  auto file = LocateScene(name);
  std::string error;
  std::shared_ptr<const nlohmann::json> scene;
  if (!file) {
    error = "scene " + name + ": not found";
  } else if (auto text = ResourceStore::ReadFile(*file); !text) {
    error = file->string() + ": cannot be read";
  } else {
    scene = ResourceStore::ParseLayout(*text, file->string(), error);
  }
  if (!scene) {
    quellor::DebugLog("LoadScene: " + error);
    // Leaving the game must work even without its scene.
    if (name == "ExitGame") Quit();
    return false;
  }
  // Reached only once the file has been read and parsed, so a missing or malformed scene leaves
  // the present one running. A failure in BuildScene comes after the old scene was cleared.
  world_->ClearForSceneChange();
  LayoutLoader loader(*world_, *resources_,
                      options_.registry ? *options_.registry : ComponentRegistry::Global());
  if (!loader.BuildScene(*scene, file->string(), error)) {
    quellor::DebugLog("LoadScene: " + error);
    if (name == "ExitGame") Quit();
    return false;
  }
  scene_name_ = name;
  return true;
}

GameObject* Engine::Instantiate(std::string_view path, GameObject* parent, std::string& error) {
  LayoutLoader loader(*world_, *resources_,
                      options_.registry ? *options_.registry : ComponentRegistry::Global());
  return loader.Instantiate(path, parent, error);
}

// For callers that only need null on failure: the reason goes to the log.
GameObject* Engine::Instantiate(std::string_view path, GameObject* parent) {
  std::string error;
  GameObject* o = Instantiate(path, parent, error);
  if (!o) quellor::DebugLog("Instantiate: " + error);
  return o;
}

}  // namespace engine
