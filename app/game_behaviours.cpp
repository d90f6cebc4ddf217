#include "app/game_behaviours.h"

#include "account/account_behaviours.h"
#include "app/gallery_scene.h"
#include "gameplay/gameplay_behaviours.h"
#include "menus/menus_behaviours.h"

void RegisterGameBehaviours() {
  RegisterGameplayBehaviours();  // and base's
  RegisterMenusBehaviours();
  RegisterAccountBehaviours();
  // net/ has no behaviour a layout names (its host object is made in code).
  quellor::app::GalleryScene::Register();
}
