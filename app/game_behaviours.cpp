#include "app/game_behaviours.h"

#include "app/gallery_scene.h"
#include "gameplay/gameplay_behaviours.h"

void RegisterGameBehaviours() {
  RegisterGameplayBehaviours();  // and base's
  // net/ has no behaviour a layout names (its host object is made in code).
  quellor::app::GalleryScene::Register();
}
