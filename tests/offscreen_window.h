#pragma once
// An offscreen SDL window of a phone's shape and the SDL backend drawing into it, for
// tests that read back what a player would see.

#include <memory>
#include <string>

#include "engine/sdl/sdl_renderer.h"
#include "engine/sdl/sdl_window.h"
#include "engine/sdl/ttf_text_measurer.h"

struct TOffscreen_Window {
  explicit TOffscreen_Window(int width = 540, int height = 960) {
    engine::sdl::WindowOptions wo;
    wo.headless = true;
    wo.width = width;
    wo.height = height;
    window = engine::sdl::SdlWindow::Open(wo, error);
    if (window)
      renderer = std::make_shared<engine::sdl::SdlRenderer>(window->Renderer(),
                                                            std::make_shared<engine::sdl::TtfTextMeasurer>());
  }
  std::unique_ptr<engine::sdl::SdlWindow> window;
  std::shared_ptr<engine::sdl::SdlRenderer> renderer;
  std::string error;  // why there is no window
};
