#include "app/game_behaviours.h"

#include "app/gallery_scene.h"
#include "base/base_behaviours.h"
#include "gameplay/gameplay_behaviours.h"

void RegisterGameBehaviours() {
  RegisterBaseBehaviours();
  RegisterGameplayBehaviours();
  // net/ has no behaviour a layout names (its host object is made in code).
  quellor::app::GalleryScene::Register();
}
