// Picture, flag and platform marks of a player.

#include "menus/player_views.h"

#include <string>

#include "account/flag_image.h"
#include "account/profile_image.h"
#include "engine/game_object.h"
#include "engine/image.h"
#include "net/user.h"

// A null element is ignored. The flag shows only if a sprite is in place by the time Country_Code
// returns.
void Show_Flag(engine::Image* flag, const TUser* user) {
  if (!flag) return;
  auto* view = flag->Object().GetComponent<TFlag_Image>();
  const std::string code = user && user->Country ? *user->Country : std::string();
  if (!view || code.empty()) {
    flag->Object().SetActive(false);
    return;
  }
  // A code without a flag leaves the element as it was: start from none.
  flag->sprite = nullptr;
  view->Country_Code(code);
  flag->Object().SetActive(flag->sprite != nullptr);
}

// An element without a TProFile_Image view is left as it was; a null user asks the view for its
// empty picture.
void Show_Profile(engine::Image* picture, const TUser* user) {
  if (!picture) return;
  auto* view = picture->Object().GetComponent<TProFile_Image>();
  if (!view) return;
  if (user) view->Show(*user);
  else view->Empty();
}

// A missing player or OS becomes an empty string, which equals neither "iOS" nor "Android". Each
// mark may be null on its own, so a layout can leave one out.
void Show_Platform(engine::Image* ios, engine::Image* android, engine::Image* desktop, const TUser* user) {
  const std::string os = user && user->OS ? *user->OS : std::string();
  if (ios) ios->Object().SetActive(os == "iOS");
  if (android) android->Object().SetActive(os == "Android");
  if (desktop) desktop->Object().SetActive(TUser::Is_Desktop_OS(os));
}
