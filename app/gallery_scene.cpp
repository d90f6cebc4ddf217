/*
 * Wires up a single test screen whose widgets report their own state. Setup finds the widgets by
 * name, starts two endless animations and attaches listeners that rewrite the neighbouring labels.
 * The slider and toggle labels are also filled once by hand, so they are right before the first
 * change. Each animation keeps going by starting itself again when its tween completes.
 */
#include "app/gallery_scene.h"

#include <cmath>
#include <cstdio>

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

void GalleryScene::Setup(TSetup& s) {
  sound_ = s.Own<engine::AudioSource>();
  pulse_ = s.Object("Pulse_Image");
  progress_ = s.Object("Progress_Fill");
  auto* slider = s.Child<engine::Slider>("Volume_Slider");
  auto* slider_text = s.Child<engine::Text>("Slider_Value_Text");
  auto* toggle = s.Child<engine::Toggle>("Music_Toggle");
  auto* toggle_text = s.Child<engine::Text>("Toggle_Text");
  auto* field = s.Child<engine::InputField>("Name_Input");
  auto* greeting = s.Child<engine::Text>("Greeting_Text");
  auto* press = s.Child<engine::Button>("Sound_Button");
  auto* press_text = s.Child<engine::Text>("Sound_Button_Text");

  Pulse();
  Sweep();
  // Rounds to the nearest percent instead of cutting off: 0.456 shows as 46%.
  auto show_volume = [slider_text](float v) {
    slider_text->SetText("Volume 音量 " + std::to_string(static_cast<int>(std::lround(v * 100))) + "%");
  };
  show_volume(slider->Value());
  slider->OnValueChanged().Add(show_volume);

  // The name is a player's text: shown as it stands, never read as tags.
  greeting->rich_text = false;
  // Clearing the field brings back the plain greeting, so no "Hello, !" appears.
  field->OnValueChanged().Add([greeting](const std::string& name) {
    greeting->SetText(name.empty() ? std::string("Hello!") : "Hello, " + name + "!");
  });

  // The sound test: the toggle loops the music while it is on.
  auto show_music = [this, toggle_text](bool on) {
    toggle_text->SetText(on ? "Music 音樂 ON" : "Music 音乐 OFF");
    // The label has already changed here, so it follows the toggle even when there is no clip to
    // play.
    if (!sound_ || !Music_AudioClip) return;
    if (on) {
      sound_->clip = Music_AudioClip;
      sound_->loop = true;
      sound_->Play();
    } else {
      sound_->Stop();
    }
  };
  show_music(toggle->IsOn());
  toggle->OnValueChanged().Add(show_music);

  press->AddClickListener([this, press_text] {
    // Presses are counted and shown whether or not a click clip is set.
    ++presses_;
    press_text->SetText("Play 播放 🔔 ×" + std::to_string(presses_));
    if (Click_AudioClip) sound_->PlayOneShot(Click_AudioClip);
  });
}

// A heart beat: the picture grows and shrinks for as long as the gallery is shown.
void GalleryScene::Pulse() {
  engine::Tweens()
      .Value(0, 1, 1.2f, [this](float t) {
        // The sine is 0 at both ends of the tween and 1 in the middle, so the scale goes 1, 1.12,
        // 1 and the next beat starts without a jump.
        float s = 1 + 0.12f * std::sin(t * 3.14159265f);
        pulse_->Rect().scale = {s, s, 1};
      }, pulse_)
      .SetEase(engine::Ease::InOutCubic)
      .OnComplete([this] { Pulse(); });
}

// The progress bar fills from the left, then starts again.
void GalleryScene::Sweep() {
  auto* image = progress_->GetComponent<engine::Image>();
  // With no Image to fill, no tween is started, and so nothing calls Sweep again.
  if (!image) return;
  engine::Tweens()
      .Value(0, 1, 3, [image](float v) { image->fill_amount = v; }, progress_)
      .OnComplete([this] { Sweep(); });
}

}  // namespace quellor::app
