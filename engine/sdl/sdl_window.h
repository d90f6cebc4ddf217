#pragma once
// The game's window and its SDL renderer. Portrait 450 x 800 by default, resizable,
// high-density aware (the renderer draws in output pixels). With the offscreen or
// dummy video driver it uses the software renderer with framebuffer acceleration off
// (several times faster there); with a real display the accelerated renderer when
// there is one.

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/geometry.h"
#include "engine/picture.h"

namespace engine {
class ImageCodec;
}

namespace engine::sdl {

struct WindowOptions {
  int width = 450, height = 800;  // in screen points
  // The top-left corner in screen points; centred when unset or off every display.
  std::optional<int> x, y;
  bool fullscreen = false;
  // Offscreen video driver and dummy audio: no display needed.
  bool headless = false;
  // Headless only: the drawable has this many pixels per window point, as on a
  // high-density display (the frame is drawn into a picture of that size).
  int headless_density = 1;
  std::string title = "Quellor";
};

class SdlWindow {
 public:
  // Starts SDL video and opens the window; null with error when it cannot.
  static std::unique_ptr<SdlWindow> Open(const WindowOptions& options, std::string& error);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  SDL_Window* Window() const { return window_; }
  SDL_Renderer* Renderer() const { return renderer_; }
  // The video driver ("x11", "wayland", "offscreen"...) and renderer ("software"...).
  std::string VideoDriver() const;
  std::string RendererName() const;

  // Output size in pixels (what the renderer draws on).
  int PixelWidth() const;
  int PixelHeight() const;
  // Output pixels per window point (2 on a double-density screen).
  float PixelDensity() const;
  // A window-point position (mouse events) in output pixels.
  Vec2 PointsToPixels(float x, float y) const;

  // Whether the video driver can sleep until an event comes (the offscreen and dummy
  // drivers would only poll).
  bool CanWaitForEvents() const;

  // The window's icon: a square cut from picture (left, top, side in pixels).
  void SetIcon(const Picture& picture, int left, int top, int side);

  // Full screen on the window's display: through the window manager where one runs;
  // on an X display without one (a kiosk, a bare Xvfb) nobody would act on that
  // request, so the window itself goes borderless over the whole display and back.
  void ToggleFullscreen();
  void SetFullscreen(bool on);
  bool Fullscreen() const;
  // Where the window stands (screen points), to open it there next time.
  struct Place {
    int x = 0, y = 0, width = 0, height = 0;
    bool fullscreen = false;
  };
  Place CurrentPlace() const;

  // The frame drawn so far (call before Present), rows from the top.
  std::optional<Picture> ReadPixels() const;
  // Writes the frame drawn so far to a PNG file.
  bool SaveScreenshot(const std::filesystem::path& file, ImageCodec& codec, std::string& error) const;
  void Present();

 private:
  SdlWindow() = default;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* dense_target_ = nullptr;  // the headless high-density drawable
  Place windowed_;  // the window's place before it went full screen
  bool covering_ = false;  // full screen without a window manager: borderless over the display
  bool cover_pending_ = false;  // opened so, it covers the display after its first frame
};

}  // namespace engine::sdl
