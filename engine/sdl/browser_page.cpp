#include "engine/sdl/browser_page.h"

#include <emscripten.h>

#include <cstdlib>

// Without eval (the page's content security policy forbids it): compiled into the page's script.
EM_JS(void, CopyPageOrigin, (char* buffer, int size), { stringToUTF8(location.origin, buffer, size); });

namespace engine::sdl {
namespace {

std::function<bool()>& Frame() {
  static std::function<bool()> frame;
  return frame;
}

void OnAnimationFrame() {
  if (!Frame()()) emscripten_cancel_main_loop();
}

}  // namespace

void RunEveryAnimationFrame(std::function<bool()> frame) {
  Frame() = std::move(frame);
  // 0 frames a second: the browser's own rate (requestAnimationFrame); true: this call
  // leaves the caller by an exception that keeps its stack.
  emscripten_set_main_loop(OnAnimationFrame, 0, true);
  std::abort();  // not reached
}

std::string PageOrigin() {
  char origin[512] = {};
  CopyPageOrigin(origin, sizeof origin);
  return origin;
}

}  // namespace engine::sdl
