// TTitle_Manger: the picture behind the board, its slow drift and its grey tint.

#include <algorithm>
#include <cstdint>

#include "common/debug_log.h"
#include "engine/app_paths.h"
#include "engine/engine.h"
#include "engine/image_codec.h"
#include "engine/resource_store.h"
#include "engine/sprite_view.h"
#include "menus/title_manger.h"

namespace {

constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kGray{0.5f, 0.5f, 0.5f, 1};
// The drift's ±5 units belong to a view 100 units high; a view of another height
// drifts by the same share of it.
constexpr float kDesign_View_Height = 100;
constexpr float kOverscan = 1.02f;
// Larger shipped pictures are not backgrounds but faults.
constexpr int64_t kMax_Background_Pixels = 4096LL * 4096;

}  // namespace

void TTitle_Manger::Load_Background(const std::string& filename) {
  FBackground_Ready = false;
  engine::Engine& engine = engine::Engine::Current();
  // Shipped pictures are named, never given a path: a name with a folder part is refused.
  if (!engine::ResourceStore::IsSafePath(filename) || filename.find('/') != std::string::npos) {
    quellor::DebugLog("Background: refused name " + filename);
    return;
  }
  std::optional<std::string> bytes;
  for (const auto& folder : {engine.Paths().shipped}) {
    bytes = engine::ResourceStore::ReadFile(folder / filename);
    if (bytes) break;
  }
  if (!bytes) {
    // The generated pictures sit next to the other generated resources.
    for (const auto& root : engine.Options().extra_resource_roots) {
      bytes = engine::ResourceStore::ReadFile(root.parent_path() / "shipped" / filename);
      if (bytes) break;
    }
  }
  if (!bytes || !engine.Codec()) {
    quellor::DebugLog("Background: no picture " + filename);
    return;
  }
  std::string error;
  auto picture = engine::DecodePicture(
      *engine.Codec(), std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()),
      kMax_Background_Pixels, error);
  if (!picture) {
    quellor::DebugLog("Background: " + filename + ": " + error);
    return;
  }
  auto shared = std::make_shared<const engine::Picture>(std::move(*picture));
  // Large enough to cover the camera's view at either end of the drift.
  const float view_height = std::max(1.0f, engine.Scene().camera_height);
  const float view_width = view_height * engine.ScreenWidth() / std::max(1, engine.ScreenHeight());
  const float drift = 5 * view_height / kDesign_View_Height;
  const float aspect = static_cast<float>(shared->Height()) / std::max(1, shared->Width());
  const float height = std::max(view_height * kOverscan, (view_width + 2 * drift) * kOverscan * aspect);
  Background_Sprite_View->sprite = engine::Sprite::Whole(shared, filename, shared->Height() / height);
  FBackground_Ready = true;
}

void TTitle_Manger::Background_On(const std::string& _filename) {
  if (!Background_Sprite_View) return;
  FFader_Background_Dir = 0;
  FFader_Background_Time0 = FFader_Background_Time1 = 1;
  Background_Sprite_View->Object().SetActive(true);
  Background_Sprite_View->color = kWhite;
  Load_Background(_filename);
  if (Dust_01) Dust_01->SetActive(true);
}

void TTitle_Manger::Background_Off() {
  if (Dust_01) Dust_01->SetActive(false);
  if (Background_Sprite_View) Background_Sprite_View->Object().SetActive(false);
}

void TTitle_Manger::Background_FaderGray() {
  FFader_Background_Dir = -1;
  FFader_Background_Time0 = FFader_Background_Time1 = 1;
}

void TTitle_Manger::Background_FaderWhite() {
  FFader_Background_Dir = 1;
  FFader_Background_Time0 = FFader_Background_Time1 = 1;
}

void TTitle_Manger::Background_LateUpdate() {
  if (!Background_Sprite_View || !Background_Sprite_View->Object().ActiveInScene()) return;
  const float dt = engine::Time().frame_time;
  if (FFader_Background_Dir != 0 && FBackground_Ready) {
    FFader_Background_Time1 = std::max(0.0f, FFader_Background_Time1 - dt);
    const float t = 1 - FFader_Background_Time1 / FFader_Background_Time0;
    Background_Sprite_View->color = FFader_Background_Dir < 0 ? engine::Lerp(kWhite, kGray, t) : engine::Lerp(kGray, kWhite, t);
    if (FFader_Background_Time1 <= 0) FFader_Background_Dir = 0;
  }
  Background_Time1 = std::max(0.0f, Background_Time1 - dt);
  const float t = 1 - Background_Time1 / Background_Time0;
  FBackground_Offset = FBackground_Dir <= 0 ? 5 - 10 * t : -5 + 10 * t;
  engine::Vec3 position = Background_Def_Pos;
  position.x += FBackground_Offset * engine::Engine::Current().Scene().camera_height / kDesign_View_Height;
  Background_Sprite_View->Object().Rect().SetWorldPosition(position);
  if (Background_Time1 <= 0) {
    Background_Time1 = Background_Time0;
    FBackground_Dir = FBackground_Dir <= 0 ? 1 : -1;
  }
}
