/*
 * Turns a country code into a sprite on the element's own image. The code is lower-cased, checked,
 * then looked up in a static cache shared by all instances, so resources are searched only on a
 * code's first use.
 */
#include "account/flag_image.h"

#include <algorithm>

#include "common/state_reset.h"
#include "engine/engine.h"
#include "engine/image.h"
#include "engine/resource_store.h"

namespace {

const quellor::StateReset kFlags_Sprite_List_Reset("TFlag_Image::Flags_Sprite_List",
                                                   [] { TFlag_Image::Flags_Sprite_List.clear(); });

// Country codes name resource files: letters, digits and "-" only, so that a code
// from the server can never reach another path.
bool Is_Code(const std::string& code) {
  // One to eight characters and no capitals: "tw" passes, "TW" and "a/b" fail, which is why
  // Country_Code lower-cases first.
  return !code.empty() && code.size() <= 8 &&
         std::all_of(code.begin(), code.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

}  // namespace

void TFlag_Image::OnCreate() {
  if (!FSelf_Image) FSelf_Image = Object().GetComponent<engine::Image>();
}

void TFlag_Image::Country_Code(const std::string& code) {
  FCountry_Code = code;
  std::transform(FCountry_Code.begin(), FCountry_Code.end(), FCountry_Code.begin(),
                 [](unsigned char c) { return static_cast<char>(c < 0x80 ? std::tolower(c) : c); });
  // Fetched here too, because a code may be set before OnCreate has run.
  if (!FSelf_Image) FSelf_Image = Object().GetComponent<engine::Image>();
  if (!FSelf_Image) return;
  if (Is_Code(FCountry_Code)) {
    auto it = Flags_Sprite_List.find(FCountry_Code);
    if (it == Flags_Sprite_List.end()) {
      engine::SpriteRef sprite;
      if (engine::Resources().Locate("flags/" + FCountry_Code, {".png", ".jpg"}))
        sprite = engine::Resources().LoadSprite("flags/" + FCountry_Code);
      // A null sprite is stored as well, so a missing flag is not searched for again.
      it = Flags_Sprite_List.emplace(FCountry_Code, sprite).first;
    }
    if (it->second) FSelf_Image->sprite = it->second;
  }
  Object().SetActive(true);
}

void TFlag_Image::Hiden() { Object().SetActive(false); }
