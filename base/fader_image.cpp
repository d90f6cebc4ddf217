// TFader_Image.

#include "base/fader_image.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/image.h"

void TFader_Image::Setup(TSetup& s) {
  FSelf_Image = s.Own<engine::Image>();
  // The layout's colour is kept as the base for later fades, which change only its alpha.
  FDefault_Color = FSelf_Image->color;
}

void TFader_Image::Cover() {
  Object().Rect().Stretch({0, 0}, {0, 0});
  Object().BringToFront();
  Object().SetActive(true);
}

void TFader_Image::Mask_On() {
  if (!Prepare()) return;
  Cover();
  FSelf_Image->color = FDefault_Color.WithAlpha(1);
}

void TFader_Image::FaderIn(float _time, std::function<void()> _callback) {
  // This also holds while a fade-out is still running: the action runs now and that fade carries
  // on.
  if (Object().ActiveSelf() && Ready()) {
    if (_callback) _callback();
    return;
  }
  if (!Prepare()) return;
  Cover();
  Start(true, _time, std::move(_callback));
}

void TFader_Image::FaderIn(float _time, const std::string& _scene_name) {
  FaderIn(_time, [_scene_name] {
    if (!_scene_name.empty()) engine::Engine::Current().LoadScene(_scene_name);
  });
}

void TFader_Image::FaderOut(float _time, std::function<void()> _callback) {
  if (!Prepare()) return;
  Cover();
  Start(false, _time, std::move(_callback));
}

void TFader_Image::Start(bool fade_in, float length, std::function<void()> end_action) {
  FBuys_Flag = true;
  FFades.push_back(TFade{fade_in, length, engine::Time().real_time, std::move(end_action)});
}

void TFader_Image::OnUiPass() {
  if (FFades.empty() || !FSelf_Image) return;
  const double now = engine::Time().real_time;
  // Steps run on a copy: an end action may start another fade.
  std::vector<TFade> running = std::move(FFades);
  // A moved-from vector has no guaranteed content, so it is emptied before unfinished fades are
  // put back.
  FFades.clear();
  std::vector<std::function<void()>> ended;
  for (TFade& fade : running) {
    const double t = std::min(now - fade.start, static_cast<double>(fade.length));
    // A fade of no length is at its end at once.
    const float k = fade.length > 0 ? static_cast<float>(t / fade.length) : 1.0f;
    // A fade of 0.5 s that began 0.2 s ago has k = 0.4, so alpha is 0.4 fading in and 0.6 fading
    // out. With several fades running, the last in the list decides the colour.
    FSelf_Image->color = FDefault_Color.WithAlpha(fade.fade_in ? k : 1 - k);
    if (fade.length > 0 && t < fade.length) {
      FFades.push_back(std::move(fade));
      continue;
    }
    if (!fade.fade_in) Object().SetActive(false);
    ended.push_back(std::move(fade.end_action));
  }
  // Set before the end actions run, so Busy() no longer counts the finished fades inside them, and
  // an action that starts a new fade turns the flag on again through Start().
  FBuys_Flag = !FFades.empty();
  for (auto& action : ended) {
    if (action) action();
  }
}
