// Picture, flag and platform marks of a player.

#include "menus/player_views.h"

#include <cctype>
#include <string>

#include "engine/engine.h"
#include "engine/image.h"
#include "engine/resource_store.h"
#include "net/user.h"

void Show_Flag(engine::Image* flag, const TUser* user) {
  if (!flag) return;
  std::string code = user && user->Country ? *user->Country : std::string();
  bool valid = code.size() == 2 && std::isalpha(static_cast<unsigned char>(code[0])) &&
               std::isalpha(static_cast<unsigned char>(code[1]));
  engine::SpriteRef sprite;
  if (valid) {
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    sprite = engine::Engine::Current().Resources().LoadSprite("flags/" + code);
  }
  flag->sprite = sprite;
  flag->Object().SetActive(sprite != nullptr);
}

void Show_Profile(engine::Image* picture, const TUser* user) {
  if (!picture) return;
  const int id = user ? user->Id : 0;
  const std::string name = "Ui/Profile_0" + std::to_string(((id % 6) + 6) % 6);
  if (auto sprite = engine::Engine::Current().Resources().LoadSprite(name)) picture->sprite = sprite;
}

void Show_Platform(engine::Image* ios, engine::Image* android, const TUser* user) {
  const std::string os = user && user->OS ? *user->OS : std::string();
  if (ios) ios->Object().SetActive(os == "iOS");
  if (android) android->Object().SetActive(os == "Android");
}
