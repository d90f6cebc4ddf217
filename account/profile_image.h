#pragma once
// TProFile_Image: a player's profile picture on a UI image. The picture at a web
// address is downloaded once and cached on the device as a 100 x 100 PNG
// (TProFile_Cache); anything else shows the default picture, the sprite the element
// had when it was created. Each new picture fades in from black in 0.125 s. All
// decoding and file work runs on the picture worker, so no frame waits for it.

#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/sprite.h"

namespace engine {
class Image;
}
class TUser;

class TProFile_Image : public engine::Behaviour {
 public:
  // Addresses whose download failed in this run; never asked for again.
  static inline std::vector<std::string> Error_Url_List;

  void Show(const std::string& _image_url);
  void Show(const TUser& _user);
  // A stand-by picture instead of the default, used once.
  void Show(engine::SpriteRef _empty_sprite);
  void Empty();
  void Hiden();

  // The shown picture as JPEG (the encoder's default quality); empty when none.
  std::vector<uint8_t> Image_Bytes() const;
  static engine::Picture ScaleTexture(const engine::Picture& source, int targetWidth, int targetHeight);

  const std::string& Image_Url() const { return FImage_Url; }
  // True once the picture asked for last is on the element (default, cached or
  // downloaded), whatever the fade.
  bool Is_Shown() const { return !FUpdate_Flag && FLoading == 0; }
  bool Showing_Default() const;
  engine::Image* Element() const { return Self_Image; }

  engine::Image* Self_Image = nullptr;

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  void Start_Download(std::string url, unsigned ticket);
  void After_Graph(std::string url, unsigned ticket);
  void Fetch(std::string url, unsigned ticket);
  void Put(engine::SpriteRef sprite, unsigned ticket);
  void Put_Default(unsigned ticket);
  static void Add_Error(const std::string& url);
  static bool Is_Error(const std::string& url);

  engine::SpriteRef FProFile_Sprite;
  engine::SpriteRef FEmpty_Sprite;
  bool FUpdate_Flag = false;
  float FFader_Time = 0;
  std::string FImage_Url = "Default";
  // Each request gets a ticket; an answer to an older one is ignored, so a slow
  // download never replaces a picture asked for later.
  unsigned FTicket = 0;
  int FLoading = 0;
};
