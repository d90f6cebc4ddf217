#pragma once
// Pictures read from the app's shipped files and faded in from black:
// TStreamingAssets_Image (also takes a full web address, as the title's background
// does) and TUrl_Image (shipped files only; set up in the scene with "FileName" and
// read on its first frame). Each drives the UI image and the 2D sprite view of its
// object, whichever it has. Decoding runs on the picture worker.

#include <string>

#include "engine/component.h"
#include "engine/sprite.h"

namespace engine {
class Image;
class SpriteView;
}

class TStreamingAssets_Image : public engine::Behaviour {
 public:
  // Colours the element black; the same name only fades in again, another one is read.
  void Set_FileName(const std::string& _filename);
  bool Is_ReadOK() const { return FIs_ReadOK; }
  const std::string& Get_FileName() const { return FileName; }

  void Configure(const engine::LayoutFields& fields) override;

  std::string FileName;

 protected:
  // TUrl_Image reads shipped files only.
  virtual bool Allows_Web() const { return true; }
  void OnCreate() override;
  void OnFirstFrame() override;
  void OnFrame() override;

 private:
  void Read();
  void Start_Fade();
  void Set_Color(float k);
  void Set_Sprite(engine::SpriteRef sprite);

  engine::Image* FSelf_Image = nullptr;
  engine::SpriteView* FSelf_Sprite_View = nullptr;
  bool FIs_ReadOK = false;
  // The newest read; an older one that ends later is ignored.
  unsigned FRead_Ticket = 0;
  bool FFading = false;
  double FFade_Start = 0;
};

class TUrl_Image : public TStreamingAssets_Image {
 protected:
  bool Allows_Web() const override { return false; }
};
