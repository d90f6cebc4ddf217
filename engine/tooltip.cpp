/*
 * Shows a label next to the element that owns it. OnCreate builds a hidden bubble with its words
 * as children of that element; OnAfterFrame then decides whether it is visible and, while it is,
 * has Place measure and position it again. The refs to bubble and label can be null, so they are
 * checked before use.
 */
#include "engine/tooltip.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/image.h"
#include "engine/layout_fields.h"
#include "engine/text.h"

namespace engine {
namespace {

// Root itself counts as inside; a null o gives false.
bool Within(const GameObject* o, const GameObject& root) {
  for (; o; o = o->Parent())
    if (o == &root) return true;
  return false;
}

}  // namespace

void Tooltip::Configure(const LayoutFields& f) {
  text = f.String("text", text);
  delay = f.Float("delay", delay);
  font_size = f.Int("font_size", font_size);
}

void Tooltip::OnCreate() {
  GameObject& bubble = Object().Scene().CreateObject("Tooltip_Bubble", &Object());
  auto& back = bubble.AddComponent<Image>();
  back.color = {0.08f, 0.1f, 0.16f, 0.92f};
  back.receives_taps = false;
  GameObject& words = Object().Scene().CreateObject("Tooltip_Text", &bubble);
  words.Rect().Stretch({12, 4}, {-12, -4});
  auto& label = words.AddComponent<Text>();
  label.rich_text = false;
  label.wrap = false;
  label.color = {1, 1, 1, 1};
  label.font_size = font_size;
  bubble.SetActive(false);
  bubble_ = &bubble;
  label_ = &label;
}

bool Tooltip::Shown() const {
  GameObject* b = bubble_.Get();
  return b && b->ActiveSelf();
}

void Tooltip::OnDeactivate() {
  hovered_for_ = 0;
  if (GameObject* b = bubble_.Get()) b->SetActive(false);
}

void Tooltip::OnAfterFrame() {
  GameObject* bubble = bubble_.Get();
  if (!bubble) return;
  const InputState& input = Engine::Current().Input();
  bool hovered = Within(input.Hovered(), Object());
  // Leaving the element restarts the count. At 0.1 s a frame and a delay of 0.35, the bubble
  // appears on the fourth hovered frame (0.4).
  hovered_for_ = hovered ? hovered_for_ + Engine::Current().Time().unscaled_frame_time : 0;
  // Keyboard focus skips the delay; an empty text keeps the bubble hidden.
  bool show = !text.empty() && (input.KeyboardFocus() == &Object() || (hovered && hovered_for_ >= delay));
  if (show != bubble->ActiveSelf()) bubble->SetActive(show);
  if (show) Place();
}

void Tooltip::Place() {
  GameObject* bubble = bubble_.Get();
  Text* label = label_.Get();
  if (!bubble || !label) return;
  label->SetText(text);
  label->font_size = font_size;
  RectTransform& r = bubble->Rect();
  Vec2 scale = Object().Rect().WorldScale();
  if (scale.x <= 0 || scale.y <= 0) return;
  // 24 and 8 are the label's insets from OnCreate, 12 on each side and 4 above and below.
  const Vec2 size{label->PreferredWidth() + 24, Engine::Current().Measurer().LineHeight(font_size) + 8};
  r.SetAnchors({0.5f, 1}, {0.5f, 1});
  r.pivot = {0.5f, 0};
  r.size_delta = size;
  r.anchored_position = {0, 10};
  // Inside the canvas: shifted sideways at its edges, below the element at its top.
  const GameObject* root = &Object();
  while (root->Parent()) root = root->Parent();
  const Bounds canvas = root->Rect().WorldRect();
  Bounds b = r.WorldRect();
  if (b.max.y > canvas.max.y) {
    r.SetAnchors({0.5f, 0}, {0.5f, 0});
    r.pivot = {0.5f, 1};
    r.anchored_position = {0, -10};
    b = r.WorldRect();
  }
  float shift = 0;
  if (b.min.x < canvas.min.x + 4) shift = canvas.min.x + 4 - b.min.x;
  else if (b.max.x > canvas.max.x - 4) shift = canvas.max.x - 4 - b.max.x;
  // The shift is in world units, the position in local ones: 20 at a scale of 2 moves it by 10.
  r.anchored_position.x += shift / scale.x;
}

}  // namespace engine
