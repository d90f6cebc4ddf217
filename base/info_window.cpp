// TInfo_Window.

#include "base/info_window.h"

#include <algorithm>

#include "engine/group_alpha.h"
#include "engine/image.h"
#include "engine/text.h"
#include "engine/tween_runner.h"

namespace {
// Set_Group_Alpha leaves an object without a GroupAlpha as it is.
void Set_Group_Alpha(engine::GameObject& object, float alpha) {
  if (auto* group = object.GetComponent<engine::GroupAlpha>()) group->alpha = alpha;
}
}  // namespace

void TInfo_Window::Setup(TSetup& s) {
  FSelf_Rect = &Object().Rect();
  Info_Text = s.Child<engine::Text>("Info_Text");
  Info_Text_Image = s.Child<engine::Image>("Info_Text_Image");
}

// The line pops in from twice its size and grows so as it goes, but never past the
// window's edges: a long line in a narrow window grows less.
float TInfo_Window::Grown_Scale() const {
  const float room = FSelf_Rect->Size().x - 2 * kEdge_Margin;
  const float plate = Info_Text_Image->Rect().Size().x;
  return plate > 0 ? std::clamp(room / plate, 1.0f, 2.0f) : 2.0f;
}

void TInfo_Window::Show(const std::string& _info) {
  const bool on_screen = Object().ActiveSelf() && Ready();
  if (!Prepare()) return;
  FHiding = false;
  FSelf_Rect->Stretch({0, 0}, {0, 0});
  Info_Text->SetText(_info);
  Info_Text_Image->Rect().SetWidth(Info_Text->PreferredWidth() + 48);

  engine::TweenRunner& tweens = engine::Tweens();
  engine::GameObject& text = Info_Text->Object();
  tweens.Kill(Object());
  tweens.Kill(text);
  if (on_screen) {
    // A cancelled pop-in or fade-out would leave the line scaled or dim.
    Set_Group_Alpha(Object(), 1);
    FSelf_Rect->scale = {1, 1, 1};
    Info_Text->color.a = 0;
    tweens.Fade(text, 1, 0.5f);
  } else {
    Info_Text->color = engine::Color::White();
    Set_Group_Alpha(Object(), 0);
    tweens.Fade(Object(), 1, 0.5f);
    const float grown = Grown_Scale();
    FSelf_Rect->scale = {grown, grown, 1};
    tweens.Scale(Object(), {1, 1, 1}, 0.5f).SetEase(engine::Ease::OutElastic);
    Object().SetActive(true);
  }
  Object().BringToFront();
}

void TInfo_Window::Hide() {
  if (!Object().ActiveSelf()) return;
  engine::TweenRunner& tweens = engine::Tweens();
  const float grown = Grown_Scale();
  FHiding = true;
  tweens.Scale(Object(), {grown, grown, 1}, kHide_Seconds);
  tweens.Fade(Object(), 0, kHide_Seconds).OnComplete([this] {
    FHiding = false;
    Object().SetActive(false);
  });
}
