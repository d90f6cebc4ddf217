// The behaviours of base/, by the type names layouts use.

#include "base/base_behaviours.h"

#include "base/ad_image.h"
#include "base/busy_window.h"
#include "base/exit_game_manger.h"
#include "base/fader_image.h"
#include "base/flash_image.h"
#include "base/info_window.h"
#include "base/memo_window.h"
#include "base/menu_cursor.h"
#include "base/message_toast.h"
#include "base/message_window.h"
#include "base/music_player.h"
#include "engine/component_registry.h"

// Each string is the name layout data uses for the class beside it. The two are tied only here, so
// a renamed class can keep its string, while a changed string needs the layouts changed with it. A
// new behaviour that layouts name needs its own line here.
void RegisterBaseBehaviours() {
  auto& registry = engine::ComponentRegistry::Global();
  registry.Add<TMessage_Window>("TMessage_Window");
  registry.Add<TMemo_Window>("TMemo_Window");
  registry.Add<TMessage_Toast>("TMessage_Toast");
  registry.Add<TInfo_Window>("TInfo_Window");
  registry.Add<TBusy_Window>("TBusy_Window");
  registry.Add<TBusy_Image>("TBusy_Image");
  registry.Add<TFader_Image>("TFader_Image");
  registry.Add<TFlash_Image>("TFlash_Image");
  registry.Add<TFlash_Text>("TFlash_Text");
  registry.Add<TAD_Image>("TAD_Image");
  registry.Add<MusicPlayer>("MusicPlayer");
  registry.Add<TExitGame_Manger>("TExitGame_Manger");
  registry.Add<TMenu_Cursor>("TMenu_Cursor");
  // Declared in exit_game_manger.h beside TExitGame_Manger, hence no include of its own.
  registry.Add<TFPSDisplay>("TFPSDisplay");
}
