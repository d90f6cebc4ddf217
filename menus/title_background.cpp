// TTitle_Manger: the picture behind the board, its slow drift and its grey tint.

#include <algorithm>

#include "engine/engine.h"
#include "account/streaming_assets_image.h"
#include "engine/sprite_view.h"
#include "menus/title_manger.h"

namespace {

constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kGray{0.5f, 0.5f, 0.5f, 1};
// The drift's ±5 units belong to a view 100 units high; a view of another height
// drifts by the same share of it.
constexpr float kDesign_View_Height = 100;
constexpr float kOverscan = 1.02f;

}  // namespace

// Scales the picture the loader put on the sprite view to cover the camera's view at
// either end of the drift (once per picture).
void TTitle_Manger::Fit_Background() {
  const engine::SpriteRef& sprite = Background_Sprite_View->sprite;
  if (!sprite || sprite == FFitted_Sprite || sprite->height <= 0 || sprite->width <= 0) return;
  FFitted_Sprite = sprite;
  engine::Engine& engine = engine::Engine::Current();
  const float view_height = std::max(1.0f, engine.Scene().camera_height);
  const float view_width = view_height * engine.ScreenWidth() / std::max(1, engine.ScreenHeight());
  const float drift = 5 * view_height / kDesign_View_Height;
  const float aspect = static_cast<float>(sprite->height) / sprite->width;
  const float height = std::max(view_height * kOverscan, (view_width + 2 * drift) * kOverscan * aspect);
  const float scale = height / (sprite->height / sprite->pixels_per_unit);
  Background_Sprite_View->Object().Rect().scale = {scale, scale, 1};
}

bool TTitle_Manger::Background_Ready() const { return Background_Sprite && Background_Sprite->Is_ReadOK(); }

void TTitle_Manger::Background_On(const std::string& _filename) {
  if (!Background_Sprite_View) return;
  FFader_Background_Dir = 0;
  FFader_Background_Time0 = FFader_Background_Time1 = 1;
  Background_Sprite_View->Object().SetActive(true);
  Background_Sprite_View->color = kWhite;
  // The loader reads the shipped picture (or a web address) and fades it in from black.
  if (Background_Sprite) Background_Sprite->Set_FileName(_filename);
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
  Fit_Background();
  if (FFader_Background_Dir != 0 && Background_Ready()) {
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
