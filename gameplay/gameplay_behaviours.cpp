// The behaviours of gameplay/, by the type names layouts use.

#include "gameplay/gameplay_behaviours.h"

#include "base/base_behaviours.h"
#include "engine/component_registry.h"
#include "gameplay/autoplay.h"
#include "gameplay/challenger_group.h"
#include "gameplay/fx_camera.h"
#include "gameplay/fx_object.h"
#include "gameplay/example_window.h"
#include "gameplay/pa_image.h"
#include "gameplay/pa_point_image.h"
#include "gameplay/pa_ptr_image.h"
#include "gameplay/pa_shadow_image.h"
#include "gameplay/pause_game_window.h"
#include "gameplay/play_game_window.h"
#include "gameplay/play_level_flow.h"
#include "gameplay/spa_image.h"
#include "gameplay/spa_shadow_image.h"
#include "gameplay/star_score_window.h"

// One call covers both folders, so the caller need not register the base behaviours itself. It has
// to run before a layout that names one of these types is built.
void RegisterGameplayBehaviours() {
  RegisterBaseBehaviours();
  // The quoted name is what a layout is matched by, and it is independent of the C++ type beside
  // it: renaming a class leaves the layouts working as long as the string stays. A new behaviour
  // needs its own line here.
  auto& r = engine::ComponentRegistry::Global();
  r.Add<TExample_Window>("TExample_Window");
  r.Add<TPlay_Game_Window>("TPlay_Game_Window");
  r.Add<TPa_Image>("TPa_Image");
  r.Add<TPa_Point_Image>("TPa_Point_Image");
  r.Add<TPa_Ptr_Image>("TPa_Ptr_Image");
  r.Add<TPaShadow_Image>("TPaShadow_Image");
  r.Add<TPlay_Level_Flow>("TPlay_Level_Flow");
  r.Add<TAutoplay>("TAutoplay");
  r.Add<TChallenger_Group>("TChallenger_Group");
  r.Add<TSPa_Image>("TSPa_Image");
  r.Add<TSPaShadow_Image>("TSPaShadow_Image");
  r.Add<TFX_Camera>("TFX_Camera");
  r.Add<TFX_Object>("TFX_Object");
  r.Add<TPause_Game_Window>("TPause_Game_Window");
  r.Add<TStar_Score_Window>("TStar_Score_Window");
}
