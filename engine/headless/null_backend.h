#pragma once
// The null backend: engine options for running without a window or a sound card.
// Nothing is drawn or heard, but text is measured with the real fonts and pictures
// are decoded and encoded for real, so layouts behave as in the game. The test
// harness runs on it; so can a headless run of the game.

#include "engine/engine.h"

namespace engine {

// options with the real-font measurer and the SDL_image codec filled in (the fonts
// are opened once per process); everything else as given.
EngineOptions WithNullBackend(EngineOptions options = {});

}  // namespace engine
