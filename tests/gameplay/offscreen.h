#pragma once
// Draws with the SDL backend on an offscreen window, for a screenshot a person looks at.

#include <memory>
#include <string>

#include "engine/sdl/sdl_renderer.h"
#include "engine/sdl/sdl_window.h"
#include "engine/sdl/ttf_text_measurer.h"

struct TOffscreen {
  TOffscreen() {
    engine::sdl::WindowOptions wo;
    wo.headless = true;
    std::string error;
    window = engine::sdl::SdlWindow::Open(wo, error);
    if (!window) return;
    auto fonts = std::make_shared<engine::sdl::TtfTextMeasurer>();
    renderer = std::make_shared<engine::sdl::SdlRenderer>(window->Renderer(), fonts);
  }
  std::unique_ptr<engine::sdl::SdlWindow> window;
  std::shared_ptr<engine::sdl::SdlRenderer> renderer;
};
