#include "engine/sdl/sdl_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fstream>

#include <dlfcn.h>

#include "common/debug_log.h"
#include "engine/image_codec.h"

namespace engine::sdl {
namespace {

// A null driver name counts as a real display.
bool IsOffscreenDriver(const char* driver) {
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Whether a window manager runs on the X display (an EWMH one names its check window
// on the root window): only then is a full-screen request acted on. Xlib is loaded as
// SDL itself loads it, so a build for a system without X needs none of it.
bool X11WindowManagerRuns() {
  static void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);  // kept open
  if (!xlib) return true;  // cannot tell: leave it to the request
  using Display = void;
  using XId = unsigned long;
  auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
  auto close = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XCloseDisplay"));
  auto root = reinterpret_cast<XId (*)(Display*)>(dlsym(xlib, "XDefaultRootWindow"));
  auto atom = reinterpret_cast<XId (*)(Display*, const char*, int)>(dlsym(xlib, "XInternAtom"));
  auto property = reinterpret_cast<int (*)(Display*, XId, XId, long, long, int, XId, XId*, int*, unsigned long*,
                                           unsigned long*, unsigned char**)>(dlsym(xlib, "XGetWindowProperty"));
  auto release = reinterpret_cast<int (*)(void*)>(dlsym(xlib, "XFree"));
  if (!open || !close || !root || !atom || !property || !release) return true;
  Display* display = open(nullptr);
  if (!display) return true;
  bool found = false;
  const XId check = atom(display, "_NET_SUPPORTING_WM_CHECK", 1);
  if (check != 0) {
    XId type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    constexpr XId kAnyPropertyType = 0;
    if (property(display, root(display), check, 0, 1, 0, kAnyPropertyType, &type, &format, &count, &after, &data) ==
        0)
      found = count > 0;
    if (data) release(data);
  }
  close(display);
  return found;
}

// Whether a window there would show at least its top strip on a display now attached
// (a monitor that was unplugged since leaves a stored place nowhere).
bool OnSomeDisplay(int x, int y, int width, int height) {
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect d;
    if (SDL_GetDisplayBounds(i, &d) != 0) continue;
    const int visible_w = std::min(x + width, d.x + d.w) - std::max(x, d.x);
    if (visible_w >= 64 && y >= d.y && y + 32 <= d.y + d.h) return true;
  }
  return false;
}

// Whether the current OpenGL context is rasterised by the CPU.
bool RasterisesInSoftware() {
  if (!SDL_GL_GetCurrentContext()) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = get ? get(kGlRenderer) : nullptr;
  if (!name) return false;
  const std::string renderer(reinterpret_cast<const char*>(name));
  return renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos ||
         renderer.find("Software Rasterizer") != std::string::npos;
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::Open(const WindowOptions& options, std::string& error) {
  if (options.headless) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!SDL_GetHint(SDL_HINT_VIDEODRIVER) && (!runtime || !*runtime)) {
    // Wayland's client library says on standard error that it has no XDG_RUNTIME_DIR
    // (its sockets live there): without one, SDL's other drivers only, in its own order.
    std::string others;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
      if (std::strcmp(SDL_GetVideoDriver(i), "wayland") != 0) others += (others.empty() ? "" : ",") + std::string(SDL_GetVideoDriver(i));
    SDL_SetHint(SDL_HINT_VIDEODRIVER, others.c_str());
  }
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("SDL video: ") + SDL_GetError();
    return nullptr;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  bool offscreen = IsOffscreenDriver(driver);
  if (offscreen) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  std::unique_ptr<SdlWindow> w(new SdlWindow());
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  // Without a window manager the window covers the display once it is open.
  const bool cover_later = options.fullscreen && driver && std::strcmp(driver, "x11") == 0 && !X11WindowManagerRuns();
  if (options.fullscreen && !cover_later) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (offscreen) flags |= SDL_WINDOW_HIDDEN;
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  if (options.x && options.y && !offscreen && OnSomeDisplay(*options.x, *options.y, options.width, options.height)) {
    x = *options.x;
    y = *options.y;
  }
  w->window_ = SDL_CreateWindow(options.title.c_str(), x, y, options.width, options.height, flags);
  // A move made while the new window is being mapped is lost: it covers the display
  // once its first frame is shown.
  w->cover_pending_ = cover_later;
  if (options.fullscreen && !cover_later && w->window_) {
    // Opened full screen: the window to return to is the one asked for.
    SDL_Rect d{0, 0, options.width, options.height};
    SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(w->window_)), &d);
    w->windowed_ = {x == SDL_WINDOWPOS_CENTERED ? d.x + (d.w - options.width) / 2 : x,
                    y == SDL_WINDOWPOS_CENTERED ? d.y + (d.h - options.height) / 2 : y, options.width, options.height,
                    false};
  }
  if (!w->window_) {
    error = std::string("SDL window: ") + SDL_GetError();
    return nullptr;
  }
  // Vsync where the renderer offers it: a shown frame never tears, nor comes faster than
  // the display.
  if (!offscreen)
    w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!w->renderer_ && !offscreen) w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_ACCELERATED);
  if (w->renderer_ && !offscreen && RasterisesInSoftware()) {
    // OpenGL drawn by the CPU (llvmpipe, as on a virtual display) costs far more per
    // frame than SDL's own software renderer writing into the window's pixels.
    SDL_DestroyRenderer(w->renderer_);
    w->renderer_ = nullptr;
  }
  if (!w->renderer_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
  if (!w->renderer_) {
    error = std::string("SDL renderer: ") + SDL_GetError();
    return nullptr;
  }
  if (offscreen && options.headless_density > 1) {
    // The renderer's output size is its target's: the frame is drawn at the density.
    w->dense_target_ = SDL_CreateTexture(w->renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                         options.width * options.headless_density,
                                         options.height * options.headless_density);
    if (!w->dense_target_ || SDL_SetRenderTarget(w->renderer_, w->dense_target_) != 0) {
      error = std::string("SDL high-density target: ") + SDL_GetError();
      return nullptr;
    }
  }
  SDL_SetRenderDrawBlendMode(w->renderer_, SDL_BLENDMODE_BLEND);
  SDL_StopTextInput();  // on only while an input field has focus
  quellor::DebugLog("Window: video " + w->VideoDriver() + ", renderer " + w->RendererName() + ", " +
                    std::to_string(w->PixelWidth()) + "x" + std::to_string(w->PixelHeight()) + " pixels");
  return w;
}

SdlWindow::~SdlWindow() {
  if (dense_target_) SDL_DestroyTexture(dense_target_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

std::string SdlWindow::VideoDriver() const {
  const char* d = SDL_GetCurrentVideoDriver();
  return d ? d : "";
}

std::string SdlWindow::RendererName() const {
  SDL_RendererInfo info{};
  if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && info.name) return info.name;
  return "";
}

bool SdlWindow::CanWaitForEvents() const { return !IsOffscreenDriver(SDL_GetCurrentVideoDriver()); }

int SdlWindow::PixelWidth() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return w;
}

int SdlWindow::PixelHeight() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  return h;
}

// Measured across the width and used for both axes: 900 pixels over 450 points is 2. A window of
// zero width gives 1 instead of dividing by zero.
float SdlWindow::PixelDensity() const {
  int points = 0, h = 0;
  SDL_GetWindowSize(window_, &points, &h);
  return points > 0 ? static_cast<float>(PixelWidth()) / static_cast<float>(points) : 1;
}

Vec2 SdlWindow::PointsToPixels(float x, float y) const {
  float d = PixelDensity();
  return {x * d, y * d};
}

void SdlWindow::SetIcon(const Picture& picture, int left, int top, int side) {
  if (side <= 0 || picture.Empty()) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;
  auto* pixels = static_cast<uint8_t*>(icon->pixels);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const Color c = picture.Pixel(left + x, top + y);
      uint8_t* p = pixels + y * icon->pitch + x * 4;
      p[0] = static_cast<uint8_t>(c.r * 255 + 0.5f);
      p[1] = static_cast<uint8_t>(c.g * 255 + 0.5f);
      p[2] = static_cast<uint8_t>(c.b * 255 + 0.5f);
      p[3] = static_cast<uint8_t>(c.a * 255 + 0.5f);
    }
  }
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
}

void SdlWindow::ToggleFullscreen() { SetFullscreen(!Fullscreen()); }

void SdlWindow::SetFullscreen(bool on) {
  if (on == Fullscreen()) return;
  if (cover_pending_) {  // left before it ever covered the display
    cover_pending_ = false;
    return;
  }
  if (on) {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.width, &windowed_.height);
  }
  if (on && VideoDriver() == "x11" && !X11WindowManagerRuns()) {
    SDL_Rect d{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &d) != 0 || d.w <= 0) return;
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowSize(window_, d.w, d.h);
    SDL_SetWindowPosition(window_, d.x, d.y);
    covering_ = true;
  } else if (!on && covering_) {
    covering_ = false;
    SDL_SetWindowSize(window_, windowed_.width, windowed_.height);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    SDL_SetWindowBordered(window_, SDL_TRUE);
  } else {
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  quellor::DebugLog(std::string("Window: full screen ") + (on ? "on" : "off") + ", " + std::to_string(w) + "x" +
                    std::to_string(h));
}

SdlWindow::Place SdlWindow::CurrentPlace() const {
  Place p;
  p.fullscreen = Fullscreen();
  if (p.fullscreen && windowed_.width > 0) {
    // Full screen: the window it came from, to return to.
    p.x = windowed_.x, p.y = windowed_.y, p.width = windowed_.width, p.height = windowed_.height;
  } else {
    SDL_GetWindowPosition(window_, &p.x, &p.y);
    SDL_GetWindowSize(window_, &p.width, &p.height);
  }
  return p;
}

bool SdlWindow::Fullscreen() const {
  return covering_ || cover_pending_ ||
         (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

std::optional<Picture> SdlWindow::ReadPixels() const {
  int w = PixelWidth(), h = PixelHeight();
  if (w <= 0 || h <= 0) return std::nullopt;
  Picture picture(w, h);
  // RGBA32 means the byte order red, green, blue, alpha on every platform, so w * 4 is the row
  // length and byte 3 of each pixel is alpha.
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, picture.Rgba().data(), w * 4) != 0)
    return std::nullopt;
  // The frame is opaque; some renderers leave the alpha channel undefined.
  for (size_t i = 3; i < picture.Rgba().size(); i += 4) picture.Rgba()[i] = 255;
  return picture;
}

bool SdlWindow::SaveScreenshot(const std::filesystem::path& file, ImageCodec& codec, std::string& error) const {
  auto picture = ReadPixels();
  if (!picture) {
    error = std::string("cannot read the frame: ") + SDL_GetError();
    return false;
  }
  auto png = codec.EncodePng(*picture);
  if (!png) {
    error = "cannot encode PNG";
    return false;
  }
  std::error_code ec;
  // The result in ec is not examined: a missing directory makes the open fail, and the stream
  // check after the write reports it.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  if (!out) {
    error = "cannot write " + file.string();
    return false;
  }
  return true;
}

void SdlWindow::Present() {
  SDL_RenderPresent(renderer_);
  if (cover_pending_) {
    cover_pending_ = false;
    SetFullscreen(true);
  }
}

}  // namespace engine::sdl
