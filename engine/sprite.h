#pragma once
// A sprite: a rectangle of a picture with a pivot, shown by images and sprite views.

#include <memory>
#include <string>

#include "engine/geometry.h"
#include "engine/picture.h"

namespace engine {

struct Sprite {
  // 9-slice borders in pixels: corners keep their size, edges and middle stretch.
  struct Borders {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Any() const { return left > 0 || top > 0 || right > 0 || bottom > 0; }
  };
  std::shared_ptr<const Picture> picture;
  int x = 0, y = 0, width = 0, height = 0;  // pixels of picture, from its top-left
  Vec2 pivot{0.5f, 0.5f};
  float pixels_per_unit = 100;  // for sprite views in world units
  Borders border;
  std::string name;

  // The whole picture with its pivot at the centre.
  static std::shared_ptr<const Sprite> Whole(std::shared_ptr<const Picture> picture,
                                             std::string name = {},
                                             float pixels_per_unit = 100);
};

using SpriteRef = std::shared_ptr<const Sprite>;

inline SpriteRef Sprite::Whole(std::shared_ptr<const Picture> picture, std::string name,
                               float pixels_per_unit) {
  auto s = std::make_shared<Sprite>();
  s->width = picture ? picture->Width() : 0;
  s->height = picture ? picture->Height() : 0;
  s->picture = std::move(picture);
  s->name = std::move(name);
  s->pixels_per_unit = pixels_per_unit;
  return s;
}

}  // namespace engine
