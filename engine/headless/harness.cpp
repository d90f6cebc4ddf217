/*
 * Runs a real Engine without a window and drives it as a player would. Input methods queue events
 * and then step the engine, since queued input is taken up by a frame and not at once. The reading
 * methods look objects up by name in the live scene each time, so they show the state after the
 * last step. The debug log is captured for the harness's whole life, and CheckEveryLayout searches
 * it for behaviours that miss an element.
 */
#include "engine/headless/harness.h"

#include <cmath>
#include <cstdlib>

#include "common/debug_log.h"
#include "common/text_utf8.h"
#include "common/random_source.h"
#include "engine/image.h"
#include "engine/input_field.h"
#include "engine/resource_store.h"
#include "engine/headless/null_backend.h"
#include "engine/text_measurer.h"
#include "engine/sprite_view.h"
#include "engine/text.h"

namespace engine {
namespace {

std::filesystem::path MakeTempFolder() {
  // mkdtemp replaces the six X characters in place, so it needs the string's own writable buffer
  // and the same string then holds the final path.
  std::string pattern = (std::filesystem::temp_directory_path() / "quellor-harness-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return std::filesystem::temp_directory_path() / "quellor-harness";
  return pattern;
}

}  // namespace

Harness::Harness(HarnessOptions options)
    : options_(std::move(options)),
      folder_(MakeTempFolder()),
      log_(std::make_shared<std::vector<std::string>>()) {
  // The sink holds its own share of the log, so it never refers back to the harness. It is
  // installed before the engine is built, which captures lines written during construction as
  // well.
  auto log = log_;
  previous_sink_ = quellor::SetDebugLogSink([log](std::string_view line) { log->emplace_back(line); });
  // The random source is shared by the process, so the seed has to be set before the engine or a
  // scene draws from it for runs to repeat.
  RandomSource::Shared().Seed(options_.seed);
  EngineOptions e;
  auto assets = options_.assets.empty() ? AppPaths::SourceAssets() : options_.assets;
  e.paths = AppPaths::UnderFolder(folder_, assets);
  e.paths.generated_shipped = options_.generated_shipped;
  e.extra_resource_roots = options_.extra_resource_roots;
  e.extra_scene_roots = options_.extra_scene_roots;
  e.screen_width = options_.screen_width;
  e.screen_height = options_.screen_height;
  e.screen_dpi = options_.screen_dpi;
  if (!options_.real_fonts) e.text_measurer = std::make_shared<EstimateTextMeasurer>();
  e.renderer = options_.renderer;
  e.audio = options_.audio;
  e.use_secret_service = false;  // never the player's own keyring
  engine_ = std::make_unique<Engine>(WithNullBackend(std::move(e)));
}

Harness::~Harness() {
  // The engine goes first, while its folder still exists and its last log lines still reach the
  // captured log. Only then does the earlier sink return and the folder go; the error code keeps a
  // failed removal from throwing out of the destructor.
  engine_.reset();
  quellor::SetDebugLogSink(std::move(previous_sink_));
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

bool Harness::LoadScene(const std::string& name) { return engine_->LoadSceneNow(name); }

GameObject* Harness::Instantiate(std::string_view path, GameObject* parent) {
  return engine_->Instantiate(path, parent);
}

void Harness::Step(int frames) {
  for (int i = 0; i < frames; ++i) engine_->Step(options_.frame_time);
}

void Harness::StepSeconds(float seconds) {
  // Rounds up to whole frames: at 1/30 s, 0.05 s is 1.5 frames and runs 2. The small subtraction
  // absorbs float error, so 1.5 s stays at 45 frames even if the division lands just above 45.
  int frames = static_cast<int>(std::ceil(seconds / options_.frame_time - 1e-4f));
  Step(frames < 0 ? 0 : frames);
}

bool Harness::StepUntil(const std::function<bool()>& done, int max_frames) {
  // The condition is tested before each step, so nothing runs if it already holds. It is evaluated
  // once more for the result and must bear repeated calls.
  for (int i = 0; i < max_frames && !done(); ++i) Step();
  return done();
}

namespace {
Vec2 Centre(const GameObject& o) {
  Bounds r = o.Rect().WorldRect();
  return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
}
}  // namespace

bool Harness::Tap(std::string_view name) {
  GameObject* o = Find(name);
  if (!o) return false;
  Vec2 at = Centre(*o);
  bool landed = false;
  // The hit test comes before the tap because the tap's frame may move, hide or destroy objects.
  // Climbing from the hit object to its root lets a press on a button's label count for the
  // button. A covered object still gets its tap sent; just the result is false.
  for (GameObject* hit = InputState::HitTest(Scene(), at); hit; hit = hit->Parent())
    if (hit == o) landed = true;
  TapAt(at);
  return landed;
}

void Harness::TapAt(Vec2 p) {
  // Both events are queued before the one step, so press and release reach the same frame.
  engine_->Input().QueuePointerDown(p);
  engine_->Input().QueuePointerUp(p);
  Step();
}

bool Harness::Drag(std::string_view name, Vec2 delta, int steps) {
  GameObject* o = Find(name);
  if (!o || steps < 1) return false;
  Vec2 at = Centre(*o);
  engine_->Input().QueuePointerDown(at);
  Step();
  for (int i = 1; i <= steps; ++i) {
    // Positions are measured from the centre at the start, even if the object follows the pointer.
    // The last move is already at the full delta, where the release follows; 5 steps take 7 frames
    // with press and release.
    engine_->Input().QueuePointerMove(at + delta * (static_cast<float>(i) / steps));
    Step();
  }
  engine_->Input().QueuePointerUp(at + delta);
  Step();
  return true;
}

void Harness::PressBack() { PressKey(Key::Escape); }

void Harness::LoseFocus() {
  engine_->Input().QueueFocusLost();
  Step();
}

bool Harness::Type(std::string_view name, const std::string& text, bool end_edit) {
  GameObject* o = Find(name);
  auto* field = o ? o->GetComponent<InputField>() : nullptr;
  if (!field) return false;
  Tap(name);
  // Focus decides here and not Tap's result, so a covered or disabled field that did not take
  // focus gets no text.
  if (!field->IsFocused()) return false;
  // The caret position is a count from utf8::Length, not a byte count, so text with multi-byte
  // characters is still appended at its end.
  size_t end = quellor::utf8::Length(field->GetText());
  field->Select(end, end);
  engine_->Input().QueueText(text);
  Step();
  if (end_edit) {
    field->EndEdit();
    Step();
  }
  return true;
}

void Harness::PressKey(Key key, bool shift) {
  engine_->Input().QueueKeyDown(key, shift);
  engine_->Input().QueueKeyUp(key);
  Step();
}

GameObject* Harness::FindAny(std::string_view name) const {
  World& w = engine_->Scene();
  for (size_t i = 0; i < w.RootCount(); ++i)
    if (GameObject* o = w.Root(i)->FindChild(name, true)) return o;
  return nullptr;
}

std::string Harness::TextOf(std::string_view name) const {
  GameObject* o = Find(name);
  if (!o) return {};
  // The object's own Text wins over its InputField, and both win over descendants. The search
  // below skips children that are switched off.
  if (auto* t = o->GetComponent<Text>()) return t->ShownText();
  if (auto* f = o->GetComponent<InputField>()) return f->GetText();
  auto texts = o->GetComponentsInChildren<Text>();
  return texts.empty() ? std::string() : texts.front()->ShownText();
}

Color Harness::ColorOf(std::string_view name) const {
  GameObject* o = Find(name);
  if (!o) return Color{};
  if (auto* i = o->GetComponent<Image>()) return i->color;
  if (auto* t = o->GetComponent<Text>()) return t->color;
  if (auto* s = o->GetComponent<SpriteView>()) return s->color;
  // The default colour is opaque white, so a missing object reads the same as a white one; check
  // IsActive where that matters.
  return Color{};
}

Vec3 Harness::ScaleOf(std::string_view name) const {
  GameObject* o = Find(name);
  // A missing object gives a zero vector, not the usual scale of 1.
  return o ? o->Rect().scale : Vec3{};
}

Vec3 Harness::WorldPositionOf(std::string_view name) const {
  GameObject* o = Find(name);
  return o ? o->Rect().WorldPosition() : Vec3{};
}

Vec2 Harness::AnchoredPositionOf(std::string_view name) const {
  GameObject* o = Find(name);
  return o ? o->Rect().anchored_position : Vec2{};
}

namespace {

// Switches every object of the tree on, so that each behaviour is created and looks
// its children up, hidden windows included.
void SwitchOnAll(GameObject& object) {
  // The parent is switched on before its children, so each child becomes active under an active
  // parent.
  object.SetActive(true);
  for (size_t i = 0; i < object.ChildCount(); ++i) SwitchOnAll(*object.Child(i));
}

// A behaviour that misses a required element logs a line ending in this.
constexpr std::string_view kMissing_Element = "is null !!!";

}  // namespace

void Harness::CollectMissingElements(std::string_view what, size_t log_from,
                                     std::vector<std::string>& failures) const {
  // Starts at the log length noted before the build, so lines from earlier layouts are not
  // reported again.
  for (size_t i = log_from; i < log_->size(); ++i)
    if ((*log_)[i].find(kMissing_Element) != std::string::npos)
      failures.push_back(std::string(what) + ": " + (*log_)[i]);
}

std::vector<std::string> Harness::CheckEveryLayout() {
  std::vector<std::string> failures;
  for (const auto& path : engine_->Resources().ListLayouts()) {
    // Each layout starts from an emptied scene, so whatever the caller had loaded is gone, and one
    // layout's objects cannot affect the next.
    Scene().Clear();
    GameObject& canvas = Scene().CreateObject("Canvas");
    canvas.SetCanvas(true);
    std::string error;
    size_t log_before = log_->size();
    GameObject* built = engine_->Instantiate(path, &canvas, error);
    if (!built) {
      failures.push_back(error);
      continue;
    }
    SwitchOnAll(*built);
    // The frame gives the behaviours just switched on their first-frame calls, whose log lines are
    // then collected.
    Step();
    CollectMissingElements(path, log_before, failures);
  }
  std::vector<std::filesystem::path> roots{engine_->Paths().assets / "scenes"};
  for (const auto& r : options_.extra_scene_roots) roots.push_back(r);
  for (const auto& root : roots) {
    std::error_code ec;
    // Errors go to ec instead of being thrown: a folder that cannot be opened ends its loop at
    // once and the next root follows.
    for (auto it = std::filesystem::directory_iterator(root, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (it->path().extension() != ".json") continue;
      std::string name = it->path().stem().string();
      if (name == "ExitGame") continue;  // it quits at once by design
      Scene().Clear();
      size_t log_before = log_->size();
      if (!engine_->LoadSceneNow(name)) {
        // The newest log line serves as the reason if loading wrote one; otherwise a message is
        // made from the scene's name.
        failures.push_back(log_->size() > log_before ? log_->back() : "scene " + name + " failed");
        continue;
      }
      for (size_t i = 0; i < Scene().RootCount(); ++i) SwitchOnAll(*Scene().Root(i));
      Step();
      CollectMissingElements("scene " + name, log_before, failures);
    }
  }
  Scene().Clear();
  return failures;
}

bool Harness::LogContains(std::string_view part) const {
  for (const auto& line : *log_)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace engine
