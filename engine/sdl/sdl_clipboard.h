#pragma once
// The desktop's clipboard through SDL (the video subsystem must be on).

#include "engine/clipboard.h"

namespace engine::sdl {

class SdlClipboard : public Clipboard {
 public:
  std::string GetText() const override;
  void SetText(std::string text) override;
};

}  // namespace engine::sdl
