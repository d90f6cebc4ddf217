/*
 * Passes text between the engine's clipboard interface and SDL; a failed write is only logged.
 */
#include "engine/sdl/sdl_clipboard.h"

#include <SDL.h>

#include "common/debug_log.h"

namespace engine::sdl {

std::string SdlClipboard::GetText() const {
  if (!SDL_HasClipboardText()) return {};
  char* text = SDL_GetClipboardText();
  std::string out = text ? text : "";
  // SDL allocates the returned text, so it is freed once copied.
  SDL_free(text);
  return out;
}

void SdlClipboard::SetText(std::string text) {
  if (SDL_SetClipboardText(text.c_str()) != 0)
    quellor::DebugLog(std::string("Clipboard: ") + SDL_GetError());
}

}  // namespace engine::sdl
