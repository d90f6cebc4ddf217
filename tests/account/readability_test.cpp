// Readable by everyone, measured on the SDL backend's own pictures: each drawn twice,
// with and without the thing measured, so that the changed pixels are exactly its
// own and the picture without it is what surrounds it. Contrast is WCAG's: (L1 + 0.05)
// / (L2 + 0.05) of the relative luminances.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "account/login_accout_window.h"
#include "account/options_window.h"
#include "../gameplay/offscreen.h"
#include "account_fixture.h"
#include "base/menu_cursor.h"
#include "engine/button.h"
#include "engine/image.h"
#include "engine/text.h"

namespace {

double Channel(float c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double Luminance(engine::Color c) { return 0.2126 * Channel(c.r) + 0.7152 * Channel(c.g) + 0.0722 * Channel(c.b); }
double Contrast(engine::Color a, engine::Color b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Per changed pixel, its contrast with what is under it, highest first.
std::vector<double> Changed(const engine::Picture& with, const engine::Picture& without) {
  std::vector<double> out;
  for (int y = 0; y < with.Height(); ++y)
    for (int x = 0; x < with.Width(); ++x) {
      const engine::Color a = with.Pixel(x, y), b = without.Pixel(x, y);
      if (std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 0.02f) out.push_back(Contrast(a, b));
    }
  std::sort(out.rbegin(), out.rend());
  return out;
}

class Readability : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(offscreen.window);
    window = offscreen.window.get();
    renderer = offscreen.renderer;
    d = std::make_unique<TDevice>(Fresh_Device("readable"), TGameData::English, renderer, window->PixelWidth(),
                                  window->PixelHeight());
    ASSERT_TRUE(d->Login());
  }
  void Press(engine::Key key) {
    d->h->GetEngine().Input().QueueKeyDown(key);
    d->h->GetEngine().Input().QueueKeyUp(key);
    d->h->Step();
  }
  engine::Picture Shot() {
    d->h->Step();
    auto picture = window->ReadPixels();
    EXPECT_TRUE(picture);
    return picture ? std::move(*picture) : engine::Picture(1, 1);
  }

  // The glyphs' contrast: that of the text's changed pixels a twentieth from the top (the glyph
  // cores; the rest is anti-aliased rims); 0 when nothing of it is drawn.
  double Text_Contrast(engine::Text& text) {
    const engine::Picture with = Shot();
    const float alpha = text.color.a;
    text.color.a = 0;
    const engine::Picture without = Shot();
    text.color.a = alpha;
    const auto changed = Changed(with, without);
    return changed.size() < 8 ? 0 : changed[changed.size() / 20];
  }
  // Every text shown in the front window that is too faint: small ones and those of a
  // disabled button under 4.5:1, large ones under 3:1.
  std::vector<std::string> Faint_Texts(engine::GameObject& front) {
    std::vector<std::string> faint;
    for (engine::Text* text : front.GetComponentsInChildren<engine::Text>()) {
      if (!text->Object().ActiveInScene() || text->ShownText().empty()) continue;
      const engine::Button* button = nullptr;
      for (engine::GameObject* o = &text->Object(); o && !button; o = o->Parent()) button = o->GetComponent<engine::Button>();
      const bool disabled = button && !button->Interactable();
      const double need = disabled || text->font_size < 30 ? 4.5 : 3.0;
      const double got = Text_Contrast(*text);
      if (got < need) {
        faint.push_back(text->Object().Name() + (disabled ? " (disabled)" : "") + ": " + std::to_string(got) + " < " +
                        std::to_string(need));
      }
    }
    return faint;
  }

  TOffscreen offscreen;
  engine::sdl::SdlWindow* window = nullptr;
  std::shared_ptr<engine::sdl::SdlRenderer> renderer;
  std::unique_ptr<TDevice> d;
};

TEST_F(Readability, EveryTextOfTheOptionsAndLoginWindowsStandsOut) {
  struct TScreen {
    const char* name;
    std::function<engine::GameObject&()> open;
  };
  const TScreen screens[] = {
      {"options", [] () -> engine::GameObject& {
         TOptions_Window::Instance()->Show(nullptr);
         return TOptions_Window::Instance()->Object();
       }},
      {"login", [] () -> engine::GameObject& {
         TOptions_Window::Off();
         TLogin_Accout_Window::Instance()->Show(nullptr);
         return TLogin_Accout_Window::Instance()->Object();
       }},
  };
  for (const TScreen& s : screens) {
    SCOPED_TRACE(s.name);
    engine::GameObject& front = s.open();
    d->h->StepSeconds(0.5f);
    for (const std::string& line : Faint_Texts(front)) ADD_FAILURE() << line;
  }
}

// On every button, switch and slider of the options window, over whatever colours lie
// around each, a good part of the cursor's mark stands out by 3:1 or more.
TEST_F(Readability, TheKeyboardCursorStandsOutWhereverItIs) {
  d->h->GetEngine().Scene().CreateObject("Menu_Cursor").AddComponent<TMenu_Cursor>();
  TOptions_Window::Instance()->Show(nullptr);
  d->h->StepSeconds(0.5f);
  std::set<std::string> measured;
  auto measure = [&] {
    engine::GameObject* mark_object = d->h->FindAny("Menu_Cursor_Mark");
    ASSERT_NE(mark_object, nullptr);
    auto* mark = mark_object->GetComponent<engine::Image>();
    const std::string on = mark_object->Parent()->Name();
    if (!measured.insert(on).second) return;
    const engine::Picture with = Shot();
    mark->color.a = 0;
    const engine::Picture without = Shot();
    mark->color.a = 1;
    const auto changed = Changed(with, without);
    ASSERT_GT(changed.size(), 200u) << on << ": the mark is drawn";
    const auto strong = std::count_if(changed.begin(), changed.end(), [](double c) { return c >= 3; });
    EXPECT_GE(strong * 3, static_cast<long>(changed.size())) << on << ": " << strong << " of " << changed.size();
  };
  // Row by row from the top: along each, then down.
  for (int row = 0; row < 10; ++row) {
    for (engine::Key key : {engine::Key::Right, engine::Key::Right, engine::Key::Left, engine::Key::Left,
                            engine::Key::Left, engine::Key::Down}) {
      Press(key);
      measure();
    }
  }
  EXPECT_GE(measured.size(), 8u);
}

}  // namespace
