#pragma once
// The picture, flag and platform marks of a player, as the menus' rows and cards show
// them: through the account room's picture views (TProFile_Image, TFlag_Image) on the
// element.

namespace engine {
class Image;
}
class TUser;

// The flag of the player's country; hidden without a code that has a flag.
void Show_Flag(engine::Image* flag, const TUser* user);
// The player's picture (the cached download, or the default picture).
void Show_Profile(engine::Image* picture, const TUser* user);
// iOS mark only for "iOS", Android mark only for "Android", the desktop mark for
// "Linux", "Windows" and "macOS"; none without a player.
void Show_Platform(engine::Image* ios, engine::Image* android, engine::Image* desktop, const TUser* user);
