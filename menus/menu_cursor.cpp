// TMenu_Cursor: which buttons it sees, how it moves, how it shows.

#include "menus/menu_cursor.h"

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

namespace {

// The midpoint in world coordinates, so buttons under different parents can be compared: a box
// from (0, 10) to (100, 50) gives (50, 30).
engine::Vec2 Centre(const engine::GameObject& o) {
  const engine::Bounds b = o.Rect().WorldRect();
  return {(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2};
}

// The scroll view an element sits in, if any.
const engine::ScrollView* View_Of(const engine::GameObject& o) {
  // The walk starts at the parent, so a scroll view on the element itself does not count.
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
  // Only the height is tested. The margin of 1 absorbs rounding: with the view's lower edge at
  // 100, a button starting at 99.5 still counts as shown.
  return b.min.y >= v.min.y - 1 && b.max.y <= v.max.y + 1;
}

// A cell that holds buttons of its own is not one to press itself.
bool Holds_Buttons(const engine::Button& b) {
  for (auto* inner : b.Object().GetComponentsInChildren<engine::Button>()) {
    if (inner != &b) return true;
  }
  return false;
}

// Collected afresh for each move, because scrolling and enabling change the answer. Move treats a
// focus that is not in this list as lost.
std::vector<engine::Button*> Buttons(const engine::GameObject& window) {
  std::vector<engine::Button*> out;
  for (auto* b : window.GetComponentsInChildren<engine::Button>()) {
    if (b->Object().ActiveInScene() && b->Interactable() && In_View(b->Object()) && !Holds_Buttons(*b)) {
      out.push_back(b);
    }
  }
  return out;
}

}  // namespace

engine::GameObject* TMenu_Cursor::Front_Window() const {
  engine::GameObject* canvas = THelper::Get_Object("Canvas", false);
  return canvas ? THelper::Front_Child(canvas) : nullptr;
}

void TMenu_Cursor::Move(engine::GameObject& window, engine::Vec2 direction) {
  const auto buttons = Buttons(window);
  engine::Button* current = FFocus.Get();
  if (!current || std::find(buttons.begin(), buttons.end(), current) == buttons.end()) {
    // First the top-left button.
    engine::Button* best = nullptr;
    float best_score = std::numeric_limits<float>::max();
    for (auto* b : buttons) {
      const engine::Vec2 c = Centre(b->Object());
      // The lowest score wins and y grows upwards, so height counts four times as much as the
      // distance from the left. (0, 500) scores -2000, (300, 500) scores -1700 and (0, 400) scores
      // -1600.
      const float score = -c.y * 4 + c.x;
      if (score < best_score) best_score = score, best = b;
    }
    // With no buttons best is still null, and the focus becomes empty.
    FFocus = best;
    return;
  }
  const engine::Vec2 from = Centre(current->Object());
  engine::Button* best = nullptr;
  float best_score = std::numeric_limits<float>::max();
  for (auto* b : buttons) {
    if (b == current) continue;
    const engine::Vec2 d = Centre(b->Object()) - from;
    const float along = d.x * direction.x + d.y * direction.y;
    // Drops buttons behind the current one or level with it, which would otherwise win with a
    // small or negative score.
    if (along <= 1) continue;
    const float across = std::fabs(d.x * direction.y - d.y * direction.x);
    // Sideways distance costs double. Moving right from (0, 0), a button at (100, 0) scores 100
    // and beats a nearer one at (60, 30), which scores 60 + 2 * 30 = 120.
    const float score = along + 2 * across;
    if (score < best_score) best_score = score, best = b;
  }
  if (best) {
    FFocus = best;
    return;
  }
  // Nothing further that way on screen: scroll the list it sits in by one row.
  if (direction.y == 0) return;
  const engine::ScrollView* view = View_Of(current->Object());
  auto* list = view ? view->Object().GetComponent<engine::ScrollList>() : nullptr;
  // Also protects the division below when the content fits its view.
  if (!list || view->ScrollRange().y <= 0) return;
  const float row = current->Object().Rect().WorldRect().Height() + 16;
  // The position is a fraction of the scroll range. With a row of 100 and a range of 1000, Down (y
  // = -1) adds 0.1 and Up takes 0.1 away. The focus stays put, so the next press searches again
  // from the same button.
  list->SetScrollPosition(list->ScrollPosition() - direction.y * row / view->ScrollRange().y);
}

void TMenu_Cursor::Place() {
  engine::Button* focus = FFocus.Get();
  // The mark lives under the focused button (so it is drawn over it and goes with it).
  engine::Image* image = FImage.Get();
  // The mark is destroyed together with the button it sits under, which empties FImage. A new one
  // is made only when there is a focus to show.
  if (!image) {
    if (!FShown || !focus) return;
    engine::GameObject& o = engine::Engine::Current().Scene().CreateObject("Menu_Cursor_Mark");
    image = &o.AddComponent<engine::Image>();
    image->sprite = engine::Resources().LoadSprite("Ui/Button_White");
    image->color = {1, 0.86f, 0.3f, 0.45f};
    // The mark covers the button and would otherwise catch the taps meant for it.
    image->receives_taps = false;
    FImage = image;
  }
  engine::GameObject& mark = image->Object();
  if (!FShown || !focus) {
    mark.SetActive(false);
    return;
  }
  if (mark.Parent() != &focus->Object()) mark.SetParent(&focus->Object());
  mark.BringToFront();
  mark.Rect().Stretch({-8, -8}, {8, 8});
  mark.SetActive(true);
}

void TMenu_Cursor::OnFrame() {
  engine::InputState& input = engine::Input();
  // A finger or the mouse takes over from the keys.
  if (input.PointerHeld() || input.PointerPosition() != FPointer) FShown = false;
  // Kept for the comparison in the next frame. Hiding the mark leaves FFocus alone, so the next
  // arrow key can show it where it was.
  FPointer = input.PointerPosition();
  engine::GameObject* window = Front_Window();
  const bool usable = window && window->Name() != "TPlay_Game_Window" && window->Name() != "Fader_Image";
  if (usable) {
    const std::pair<engine::Key, engine::Vec2> moves[] = {
        {engine::Key::Up, {0, 1}}, {engine::Key::Down, {0, -1}}, {engine::Key::Left, {-1, 0}}, {engine::Key::Right, {1, 0}}};
    for (const auto& [key, direction] : moves) {
      if (!input.KeyDown(key)) continue;
      const bool first = !FShown;
      FShown = true;
      if (first && FFocus.Get()) break;  // the first press shows where it is
      Move(*window, direction);
    }
    if (FShown && input.KeyDown(engine::Key::Enter)) {
      if (engine::Button* focus = FFocus.Get(); focus && focus->Object().ActiveInScene()) focus->Click();
    }
  }
  // The focused button can vanish while the mark is shown. With no current button Move ignores the
  // direction and picks the top-left one.
  if (FShown && usable && !FFocus.Get()) Move(*window, {0, -1});
  Place();
}
