#pragma once
// TFX_Camera: the effects layer, the scene's root canvas "FX_Camera" drawn after
// "Canvas" (so effects stand over every window and never count as the front window). Short effects at world
// positions — the words over a joined pair, a bomber's explosions, aim marks, the press
// mark of the tutorial hand, fireworks — are queued with a delay and played from pools
// of ten objects per kind; a request waits while its whole pool is busy. (The result
// window's confetti is its own: drawn behind its card.)
//
// Everything is made when the layer is built: the pools, their particles (warmed to
// their largest size) and the request list, so that playing effects allocates nothing.

#include <array>
#include <string_view>
#include <vector>

#include "base/setup.h"
#include "engine/ref.h"
#include "engine/geometry.h"

class TFX_Object;
namespace engine {
class GroupAlpha;
class ParticleEffect;
}

// Each emitter fills its particle list once to its largest size, so that no later play
// grows it; the shared random source is left as it was, so a warm-up changes no game.
void Warm_Up_Emitters(const std::vector<engine::ParticleEffect*>& emitters);

class TFX_Camera : public TSetup_Behaviour {
 public:
  static constexpr std::string_view Object_Name = "FX_Camera";
  // The layer of the scene (found among the roots, shown or not), or null.
  static TFX_Camera* Instance();
  static bool Is_Active();
  static void Off();

  enum class TFX_Type { FX_Aim = 0, FX_AirExplode = 1, FX_UI_Press = 2, FX_Words_OK = 3, FX_Firework = 4 };
  struct TFX_Data {
    float Delay = 0;
    engine::Vec3 Pos;
    TFX_Type FX_Type = TFX_Type::FX_Aim;
  };
  static constexpr int kPool = 10;
  static constexpr size_t kRequests = 256;  // the request list's room, made once

  void Show();
  void Display_Words_OK(engine::Vec3 _vec, float _t) { Add(TFX_Type::FX_Words_OK, _vec, _t); }
  void Diplay_Fire_Work(engine::Vec3 _vec, float _t) { Add(TFX_Type::FX_Firework, _vec, _t); }
  void Diplay_AirExplode(engine::Vec3 _vec, float _t) { Add(TFX_Type::FX_AirExplode, _vec, _t); }
  void Diplay_Aim(engine::Vec3 _vec, float _t) { Add(TFX_Type::FX_Aim, _vec, _t); }
  void Display_UI_Press_FX(engine::Vec3 _vec, float _t) { Add(TFX_Type::FX_UI_Press, _vec, _t); }
  // Effects stand still with the game while a window holds it (pause); meanwhile they
  // are not drawn over that window.
  void Hold(bool _flag);

  const std::vector<TFX_Data>& FX_Data_List() const { return FFX_Data_List; }
  const std::array<TFX_Object*, kPool>& Pool(TFX_Type type) const { return FPools[static_cast<size_t>(type)]; }

 protected:
  void Setup(TSetup& s) override;
  void OnCreate() override;
  void OnFrame() override;

 private:
  void Add(TFX_Type type, engine::Vec3 pos, float delay);
  void Warm_Up();
  static inline engine::Ref<TFX_Camera> FInstance;
  std::vector<TFX_Data> FFX_Data_List;
  std::array<std::array<TFX_Object*, kPool>, 5> FPools{};
  engine::GroupAlpha* FGroup = nullptr;
};
