#include "app/game_behaviours.h"

#include "app/gallery_scene.h"
#include "base/base_behaviours.h"

void RegisterGameBehaviours() {
  RegisterBaseBehaviours();
  // net/ has no behaviour a layout names (its host object is made in code).
  quellor::app::GalleryScene::Register();
}
