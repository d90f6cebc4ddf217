#include "app/gallery_scene.h"

#include <cmath>
#include <cstdio>

#include "core/debug_log.h"
#include "engine/audio_system.h"
#include "engine/button.h"
#include "engine/component_registry.h"
#include "engine/easing.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/image.h"
#include "engine/input_field.h"
#include "engine/layout_fields.h"
#include "engine/slider.h"
#include "engine/text.h"
#include "engine/toggle.h"
#include "engine/tween_runner.h"

namespace quellor::app {

void GalleryScene::Register() { engine::ComponentRegistry::Global().Add<GalleryScene>("GalleryScene"); }

void GalleryScene::Configure(const engine::LayoutFields& f) {
  Click_AudioClip = f.Clip("Click_AudioClip");
  Music_AudioClip = f.Clip("Music_AudioClip");
}

engine::Text* GalleryScene::TextNamed(const char* name) const {
  engine::GameObject* o = Object().FindChild(name, true);
  if (!o) quellor::DebugLog(std::string(name) + " (game object) is null !!!");
  return o ? o->GetComponent<engine::Text>() : nullptr;
}

void GalleryScene::OnCreate() {
  sound_ = Object().GetComponent<engine::AudioSource>();
  if (!sound_) quellor::DebugLog("GalleryScene: AudioSource (component) is null !!!");
  pulse_ = Object().FindChild("Pulse_Image", true);
  progress_ = Object().FindChild("Progress_Fill", true);
  if (pulse_) Pulse();
  if (progress_) Sweep();

  engine::Text* slider_text = TextNamed("Slider_Value_Text");
  if (auto* o = Object().FindChild("Volume_Slider", true); o && slider_text) {
    auto* slider = o->GetComponent<engine::Slider>();
    auto show = [slider_text](float v) {
      slider_text->SetText("Volume 音量 " + std::to_string(static_cast<int>(std::lround(v * 100))) + "%");
    };
    show(slider->Value());
    slider->OnValueChanged().Add(show);
  }

  engine::Text* greeting = TextNamed("Greeting_Text");
  if (auto* o = Object().FindChild("Name_Input", true); o && greeting) {
    auto* field = o->GetComponent<engine::InputField>();
    // The name is a player's text: shown as it stands, never read as tags.
    greeting->rich_text = false;
    field->OnValueChanged().Add([greeting](const std::string& name) {
      greeting->SetText(name.empty() ? std::string("Hello!") : "Hello, " + name + "!");
    });
  }

  engine::Text* toggle_text = TextNamed("Toggle_Text");
  if (auto* o = Object().FindChild("Music_Toggle", true); o && toggle_text) {
    auto* toggle = o->GetComponent<engine::Toggle>();
    auto show = [this, toggle_text](bool on) {
      toggle_text->SetText(on ? "Music 音樂 ON" : "Music 音乐 OFF");
      if (!sound_ || !Music_AudioClip) return;
      if (on) {
        sound_->clip = Music_AudioClip;
        sound_->loop = true;
        sound_->Play();
      } else {
        sound_->Stop();
      }
    };
    show(toggle->IsOn());
    toggle->OnValueChanged().Add(show);
  }

  engine::Text* press_text = TextNamed("Sound_Button_Text");
  if (auto* o = Object().FindChild("Sound_Button", true); o && press_text) {
    o->GetComponent<engine::Button>()->AddClickListener([this, press_text] {
      ++presses_;
      press_text->SetText("Play 播放 🔔 ×" + std::to_string(presses_));
      if (sound_ && Click_AudioClip) sound_->PlayOneShot(Click_AudioClip);
    });
  }
}

// A heart beat: the picture grows and shrinks for as long as the gallery is shown.
void GalleryScene::Pulse() {
  engine::Tweens()
      .Value(0, 1, 1.2f, [this](float t) {
        float s = 1 + 0.12f * std::sin(t * 3.14159265f);
        pulse_->Rect().scale = {s, s, 1};
      }, pulse_)
      .SetEase(engine::Ease::InOutCubic)
      .OnComplete([this] { Pulse(); });
}

// The progress bar fills from the left, then starts again.
void GalleryScene::Sweep() {
  auto* image = progress_->GetComponent<engine::Image>();
  if (!image) return;
  engine::Tweens()
      .Value(0, 1, 3, [image](float v) { image->fill_amount = v; }, progress_)
      .OnComplete([this] { Sweep(); });
}

}  // namespace quellor::app
