#pragma once
// The picture, flag and platform marks of a player, as the menus' rows and cards show
// them. Plain images until the picture views of the account room are linked in: the
// flag from the shipped flags, the picture one of the default profile pictures.

#include <memory>

namespace engine {
class Image;
}
class TUser;

// The flag of the player's country ("flags/<code>"); hidden without a known code.
void Show_Flag(engine::Image* flag, const TUser* user);
// A default picture chosen by the player's id.
void Show_Profile(engine::Image* picture, const TUser* user);
// iOS mark only for "iOS", Android mark only for "Android"; neither without a player.
void Show_Platform(engine::Image* ios, engine::Image* android, const TUser* user);
