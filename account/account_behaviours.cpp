// The behaviours of account/, by the type names layouts use.

#include "account/account_behaviours.h"

#include "account/flag_image.h"
#include "account/login_accout_window.h"
#include "account/options_window.h"
#include "account/profile_image.h"
#include "account/streaming_assets_image.h"
#include "engine/component_registry.h"

// Fills the global component registry with one entry per class, pairing it with a string. Layouts
// find the class by that string, so renaming a class in code must leave its string here unchanged.
void RegisterAccountBehaviours() {
  auto& registry = engine::ComponentRegistry::Global();
  registry.Add<TProFile_Image>("TProFile_Image");
  registry.Add<TStreamingAssets_Image>("TStreamingAssets_Image");
  registry.Add<TUrl_Image>("TUrl_Image");
  registry.Add<TFlag_Image>("TFlag_Image");
  registry.Add<TLogin_Accout_Window>("TLogin_Accout_Window");
  registry.Add<TOptions_Window>("TOptions_Window");
}
