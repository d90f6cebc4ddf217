#pragma once
// TFlag_Image: a country's flag on a UI image, from the sprite resources "flags/" +
// the lower-case country code, each loaded at most once per run. A code without a
// flag leaves the element showing what it showed before.

#include <map>
#include <string>

#include "engine/component.h"
#include "engine/sprite.h"

namespace engine {
class Image;
}

class TFlag_Image : public engine::Behaviour {
 public:
  // Flags by lower-case code; a null entry marks a code that has none.
  static inline std::map<std::string, engine::SpriteRef> Flags_Sprite_List;

  const std::string& Country_Code() const { return FCountry_Code; }
  void Country_Code(const std::string& code);
  void Hiden();

 protected:
  void OnCreate() override;

 private:
  engine::Image* FSelf_Image = nullptr;
  std::string FCountry_Code;
};
