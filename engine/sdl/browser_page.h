#pragma once
// What the game needs of the web page it runs in (browser builds only): the frame loop
// on the browser's animation frames, and the address of the server that served it.

#include <functional>
#include <string>

namespace engine::sdl {

// Runs frame once per animation frame until it returns false. Never returns: the
// caller's stack stays as it is, so what frame refers to there lives on.
[[noreturn]] void RunEveryAnimationFrame(std::function<bool()> frame);

// The page's origin ("https://host:port"): the game server that served the page.
std::string PageOrigin();

}  // namespace engine::sdl
