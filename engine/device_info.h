#pragma once
// Facts about the device: its language, model name, identifier, screen size and
// density; and opening a web address in the browser. On desktops: the language comes
// from LANGUAGE / LC_ALL / LC_MESSAGES / LANG, the model from the DMI product name,
// the identifier is the hardware address of the first Ethernet interface (twelve
// upper-case hex digits, empty when there is none), and addresses open with xdg-open
// started directly (no shell), http and https only.

#include <cstddef>
#include <functional>
#include <string>

namespace engine {

enum class DeviceLanguage { English, ChineseSimplified, ChineseTraditional, Chinese, Other };

class DeviceInfo {
 public:
  DeviceInfo();

  DeviceLanguage Language() const { return language_; }
  // The locale name it came from ("en_US.UTF-8"), for the log.
  const std::string& LocaleName() const { return locale_; }
  const std::string& Model() const { return model_; }
  const std::string& Identifier() const { return identifier_; }
  int ScreenWidth() const { return screen_width_; }
  int ScreenHeight() const { return screen_height_; }
  float ScreenDpi() const { return screen_dpi_; }
  bool IsDesktop() const { return true; }
  // Bytes the app has allocated from the heap now.
  static size_t AllocatedBytes();

  // Opens an http(s) address in the browser; false for any other address or when the
  // browser cannot be started.
  bool OpenUrl(const std::string& url);

  // Set by the backend (and tests).
  void SetScreen(int width, int height, float dpi) { screen_width_ = width; screen_height_ = height; screen_dpi_ = dpi; }
  void SetLanguage(DeviceLanguage language, std::string locale = {}) { language_ = language; locale_ = std::move(locale); }
  void SetModel(std::string model) { model_ = std::move(model); }
  void SetIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
  // Full screen, where the backend can switch it (a desktop window): the backend hands
  // in how to read and set it; without it the game offers no switch.
  bool CanSwitchFullscreen() const { return static_cast<bool>(set_fullscreen_); }
  bool Fullscreen() const { return get_fullscreen_ && get_fullscreen_(); }
  void SetFullscreen(bool on) {
    if (set_fullscreen_) set_fullscreen_(on);
  }
  void SetFullscreenControl(std::function<bool()> get, std::function<void(bool)> set) {
    get_fullscreen_ = std::move(get);
    set_fullscreen_ = std::move(set);
  }
  // Replaces the browser launcher (tests record the addresses instead).
  void SetUrlOpener(std::function<bool(const std::string&)> opener) { opener_ = std::move(opener); }

  // The language of a locale name: "zh_TW", "zh_HK", "zh-Hant" are Traditional,
  // "zh_CN", "zh_SG", "zh-Hans" Simplified, a bare "zh" Chinese, "en..." English.
  static DeviceLanguage LanguageOfLocale(const std::string& locale);
  // The first Ethernet interface's address under /sys/class/net (or sys_net).
  static std::string EthernetAddress(const std::string& sys_net = "/sys/class/net");

 private:
  DeviceLanguage language_ = DeviceLanguage::Other;
  std::string locale_, model_, identifier_;
  int screen_width_ = 720, screen_height_ = 1280;
  float screen_dpi_ = 320;
  std::function<bool(const std::string&)> opener_;
  std::function<bool()> get_fullscreen_;
  std::function<void(bool)> set_fullscreen_;
};

}  // namespace engine
