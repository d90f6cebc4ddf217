/*
 * Queues short effects and plays them from fixed pools. Setup finds the pooled objects and warms
 * their emitters, Add puts a request with its delay in FFX_Data_List, and OnFrame counts the
 * delays down and gives each due request to an idle object of its kind. Requests made before Setup
 * is done are dropped.
 */
#include "gameplay/fx_camera.h"

#include <algorithm>
#include <string>

#include "common/random_source.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/group_alpha.h"
#include "engine/particle_effect.h"
#include "engine/world.h"
#include "gameplay/fx_object.h"

namespace {
// The pools' children are "FX_Aim (0)" ... "FX_Aim (9)", and so on, in TFX_Type order.
constexpr const char* kPool_Names[5] = {"FX_Aim", "FX_AirExplode", "FX_UI_Press", "FX_Words_OK", "FX_Firework"};
std::string Numbered(const char* name, int i) { return std::string(name) + " (" + std::to_string(i) + ")"; }
}  // namespace

// FInstance is set only in OnCreate, so until then the scene's roots are searched by name. Roots
// being destroyed are skipped, and the result is not cached here.
TFX_Camera* TFX_Camera::Instance() {
  if (TFX_Camera* cached = FInstance.Get()) return cached;
  engine::Engine* engine = engine::Engine::CurrentOrNull();
  if (!engine) return nullptr;
  engine::World& world = engine->Scene();
  for (size_t i = 0; i < world.RootCount(); ++i) {
    engine::GameObject* root = world.Root(i);
    if (root->Destroying() || root->Name() != Object_Name) continue;
    if (auto* fx = root->GetComponent<TFX_Camera>()) return fx;
  }
  return nullptr;
}

// Looks only at the cached reference, so a layer whose OnCreate has not run counts as inactive.
bool TFX_Camera::Is_Active() {
  TFX_Camera* fx = FInstance.Get();
  return fx && fx->Object().ActiveSelf();
}

void TFX_Camera::Off() {
  if (TFX_Camera* fx = Instance()) fx->Object().SetActive(false);
}

void TFX_Camera::OnCreate() {
  // Set before the base call, so that code run from there already finds the layer.
  FInstance = this;
  TSetup_Behaviour::OnCreate();
}

void TFX_Camera::Setup(TSetup& s) {
  FGroup = s.Own<engine::GroupAlpha>();
  for (size_t k = 0; k < FPools.size(); ++k)
    for (int i = 0; i < kPool; ++i) FPools[k][static_cast<size_t>(i)] = s.Child<TFX_Object>(Numbered(kPool_Names[k], i));
  FFX_Data_List.reserve(kRequests);
  Warm_Up();
  // The layout has them on so that they are found; none plays before it is asked for.
  for (const auto& pool : FPools)
    for (TFX_Object* fx : pool) fx->Hide();
}

// An emitter with a burst of 20 and room for 100 plays once with 100, is cleared and gets its 20
// back.
void Warm_Up_Emitters(const std::vector<engine::ParticleEffect*>& emitters) {
  const RandomSource saved = RandomSource::Shared();
  for (engine::ParticleEffect* e : emitters) {
    const int burst = e->burst;
    e->burst = static_cast<int>(e->max_particles);
    e->Play();
    e->Clear();
    e->burst = burst;
  }
  RandomSource::Shared() = saved;
}

void TFX_Camera::Warm_Up() {
  std::vector<engine::ParticleEffect*> emitters;
  for (const auto& pool : FPools)
    for (TFX_Object* fx : pool) emitters.insert(emitters.end(), fx->Emitters().begin(), fx->Emitters().end());
  Warm_Up_Emitters(emitters);
}

void TFX_Camera::Show() { Object().SetActive(true); }

void TFX_Camera::Add(TFX_Type type, engine::Vec3 pos, float delay) {
  if (!Ready()) return;
  FFX_Data_List.push_back({delay, pos, type});
}

void TFX_Camera::Hold(bool _flag) {
  if (Ready()) FGroup->alpha = _flag ? 0.0f : 1.0f;
}

void TFX_Camera::OnFrame() {
  if (!Ready()) return;
  const float dt = engine::Time().frame_time;
  // Going backwards, an erase moves only entries already visited. It also means that when a pool
  // runs short, the newest due request gets the free object first.
  for (size_t n = FFX_Data_List.size(); n-- > 0;) {
    TFX_Data& d = FFX_Data_List[n];
    // Stops at 0, so a request that finds its pool busy stays due and tries again each frame.
    d.Delay = std::max(0.0f, d.Delay - dt);
    if (d.Delay > 0) continue;
    const auto& pool = FPools[static_cast<size_t>(d.FX_Type)];
    const auto free = std::find_if(pool.begin(), pool.end(), [](TFX_Object* fx) { return !fx->Shown(); });
    if (free == pool.end()) continue;  // all ten busy: next frame
    (*free)->Show(d.Pos, 3);
    FFX_Data_List.erase(FFX_Data_List.begin() + static_cast<std::ptrdiff_t>(n));
  }
}
