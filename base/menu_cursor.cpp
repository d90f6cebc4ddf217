// TMenu_Cursor: what it sees, how it moves, how it shows.

#include "base/menu_cursor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/helper_scene.h"
#include "engine/button.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/image.h"
#include "engine/input_state.h"
#include "engine/resource_store.h"
#include "engine/scroll_list.h"
#include "engine/scroll_view.h"
#include "engine/slider.h"
#include "engine/toggle.h"

namespace {

// One press of Left or Right moves a slider by a tenth.
constexpr float kSlider_Step = 0.1f;

engine::Vec2 Centre(const engine::GameObject& o) { return o.Rect().WorldRect().Centre(); }

// The scroll view an element sits in, if any.
const engine::ScrollView* View_Of(const engine::GameObject& o) {
  for (const engine::GameObject* p = o.Parent(); p; p = p->Parent()) {
    if (auto* view = p->GetComponent<engine::ScrollView>()) return view;
  }
  return nullptr;
}

// Shown in full: inside its scroll view, if it has one.
bool In_View(const engine::GameObject& o) {
  const engine::ScrollView* view = View_Of(o);
  if (!view) return true;
  const engine::Bounds b = o.Rect().WorldRect(), v = view->Object().Rect().WorldRect();
  return b.min.y >= v.min.y - 1 && b.max.y <= v.max.y + 1;
}

// A cell that holds buttons of its own is not one to press itself.
bool Holds_Buttons(const engine::Button& b) {
  for (auto* inner : b.Object().GetComponentsInChildren<engine::Button>()) {
    if (inner != &b) return true;
  }
  return false;
}

bool Usable(const engine::Component& c) { return c.Object().ActiveInScene() && In_View(c.Object()); }

// Buttons, switches and sliders the player can use now.
std::vector<engine::Component*> Targets(const engine::GameObject& window) {
  std::vector<engine::Component*> out;
  for (auto* b : window.GetComponentsInChildren<engine::Button>()) {
    if (b->Interactable() && Usable(*b) && !Holds_Buttons(*b)) out.push_back(b);
  }
  for (auto* t : window.GetComponentsInChildren<engine::Toggle>()) {
    if (t->interactable && Usable(*t)) out.push_back(t);
  }
  for (auto* s : window.GetComponentsInChildren<engine::Slider>()) {
    if (s->interactable && Usable(*s)) out.push_back(s);
  }
  return out;
}

void Press(engine::Component& target) {
  if (!target.Object().ActiveInScene()) return;
  if (auto* button = dynamic_cast<engine::Button*>(&target)) {
    if (button->Interactable()) button->Click();
  } else if (auto* toggle = dynamic_cast<engine::Toggle*>(&target)) {
    if (toggle->interactable) toggle->SetIsOn(!toggle->IsOn());
  }
}

// Windows whose keys are not the cursor's: the board has its own cursor (a hint bubble
// over it leaves the keys to the board), and a fade is between screens.
bool Left_Alone(const engine::GameObject& window) {
  return window.Name() == "TPlay_Game_Window" || window.Name() == "Info_Window" || window.Name() == "Fader_Image";
}

}  // namespace

engine::Button* TMenu_Cursor::Focused() const { return dynamic_cast<engine::Button*>(FFocus.Get()); }

engine::GameObject* TMenu_Cursor::Focused_Object() const {
  engine::Component* focus = FFocus.Get();
  return focus ? &focus->Object() : nullptr;
}

engine::GameObject* TMenu_Cursor::Front_Window() {
  engine::GameObject* canvas = THelper::Get_Object("Canvas", false);
  return canvas ? THelper::Front_Child(canvas) : nullptr;
}

void TMenu_Cursor::Move(engine::GameObject& window, engine::Vec2 direction) {
  const auto targets = Targets(window);
  engine::Component* current = FFocus.Get();
  if (!current || std::find(targets.begin(), targets.end(), current) == targets.end()) {
    // First the top-left one.
    engine::Component* best = nullptr;
    float best_score = std::numeric_limits<float>::max();
    for (auto* t : targets) {
      const engine::Vec2 c = Centre(t->Object());
      const float score = -c.y * 4 + c.x;
      if (score < best_score) best_score = score, best = t;
    }
    FFocus = best;
    return;
  }
  const engine::Vec2 from = Centre(current->Object());
  engine::Component* best = nullptr;
  float best_score = std::numeric_limits<float>::max();
  for (auto* t : targets) {
    if (t == current) continue;
    const engine::Vec2 d = Centre(t->Object()) - from;
    const float along = d.x * direction.x + d.y * direction.y;
    if (along <= 1) continue;
    const float across = std::fabs(d.x * direction.y - d.y * direction.x);
    // Sideways stays on its row (the two overlap in height); up and down may go
    // anywhere below or above, as a grid's rows are not always in line.
    if (direction.y == 0) {
      const float heights = current->Object().Rect().WorldRect().Height() + t->Object().Rect().WorldRect().Height();
      if (across * 2 >= heights) continue;
    }
    const float score = along + 2 * across;
    if (score < best_score) best_score = score, best = t;
  }
  if (best) {
    FFocus = best;
    return;
  }
  // Nothing further that way on screen: scroll the list it sits in by one row.
  if (direction.y == 0) return;
  const engine::ScrollView* view = View_Of(current->Object());
  auto* list = view ? view->Object().GetComponent<engine::ScrollList>() : nullptr;
  if (!list || view->ScrollRange().y <= 0) return;
  const float row = current->Object().Rect().WorldRect().Height() + 16;
  list->SetScrollPosition(list->ScrollPosition() - direction.y * row / view->ScrollRange().y);
}

bool TMenu_Cursor::Slide(float step) {
  auto* slider = dynamic_cast<engine::Slider*>(FFocus.Get());
  if (!slider || !slider->interactable || !slider->Object().ActiveInScene()) return false;
  slider->SetValue(slider->Value() + step);
  return true;
}

void TMenu_Cursor::Place() {
  engine::GameObject* focus = Focused_Object();
  // Tooltips and the like show for what the cursor stands on.
  engine::Input().SetKeyboardFocus(FShown ? focus : nullptr);
  // The mark lives under what has it (so it is drawn over it and goes with it).
  engine::Image* image = FImage.Get();
  if (!image) {
    if (!FShown || !focus) return;
    engine::GameObject& o = engine::Engine::Current().Scene().CreateObject("Menu_Cursor_Mark");
    image = &o.AddComponent<engine::Image>();
    image->sprite = engine::Resources().LoadSprite("Ui/Focus_Corners");
    image->receives_taps = false;
    FImage = image;
  }
  engine::GameObject& mark = image->Object();
  if (!FShown || !focus) {
    mark.SetActive(false);
    return;
  }
  Fit_Mark(mark, *focus);
}

void TMenu_Cursor::Fit_Mark(engine::GameObject& mark, engine::GameObject& target) {
  // The mark's corners take 40 units at each end of a side (Ui/Focus_Corners).
  constexpr float kCorners = 2 * 40 + 4, kOut = 10;
  if (mark.Parent() != &target) mark.SetParent(&target);
  mark.BringToFront();
  const engine::Vec2 size = target.Rect().Size() + engine::Vec2{2 * kOut, 2 * kOut};
  const float scale = std::clamp(std::min(size.x, size.y) / kCorners, 0.25f, 1.0f);
  // Stretched to its target, then scaled about its centre back to the target's size plus
  // the margin.
  const engine::Vec2 grow = (size * (1 / scale) - target.Rect().Size()) * 0.5f;
  mark.Rect().pivot = {0.5f, 0.5f};
  mark.Rect().Stretch({-grow.x, -grow.y}, {grow.x, grow.y});
  mark.Rect().scale = {scale, scale, 1};
  mark.SetActive(true);
}

void TMenu_Cursor::OnFrame() {
  engine::InputState& input = engine::Input();
  // A finger or the mouse takes over from the keys.
  if (input.PointerHeld() || input.PointerPosition() != FPointer) FShown = false;
  FPointer = input.PointerPosition();
  engine::GameObject* window = Front_Window();
  const bool usable = window && !Left_Alone(*window);
  if (usable) {
    const std::pair<engine::Key, engine::Vec2> moves[] = {
        {engine::Key::Up, {0, 1}}, {engine::Key::Down, {0, -1}}, {engine::Key::Left, {-1, 0}}, {engine::Key::Right, {1, 0}}};
    for (const auto& [key, direction] : moves) {
      if (!input.KeyDown(key)) continue;
      input.TakeKeyDown(key);
      const bool first = !FShown;
      FShown = true;
      if (first && FFocus.Get()) break;  // the first press shows where it is
      if (direction.y == 0 && Slide(direction.x * kSlider_Step)) continue;
      Move(*window, direction);
    }
    if (FShown && input.TakeKeyDown(engine::Key::Enter)) {
      if (engine::Component* focus = FFocus.Get()) Press(*focus);
    }
  }
  if (FShown && usable && !FFocus.Get()) Move(*window, {0, -1});
  Place();
}
