// The options and login windows readable by everyone, measured on the SDL backend's own
// pictures (tests/readability.h).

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
#include "tests/readability.h"

namespace {

// Draws the windows on an offscreen SDL window and judges them from the pixels read back. The
// device is built on that window's renderer and pixel size, so what it draws is what Shot reads.
// Both tests open a window, let half a second pass, then pass Shot to the shared helpers as their
// way to get a picture.
class Readability : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test touches a null window or
    // device.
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
  // Steps once first, so the picture includes changes made since the last frame. A failed read is
  // recorded and a 1x1 picture returned, letting the caller carry on.
  engine::Picture Shot() {
    d->h->Step();
    auto picture = window->ReadPixels();
    EXPECT_TRUE(picture);
    return picture ? std::move(*picture) : engine::Picture(1, 1);
  }

  std::vector<std::string> Faint_Texts(engine::GameObject& front) {
    return quellor::test::Faint_Texts(front, [this] { return Shot(); });
  }

  // Members are destroyed in reverse order: the device goes before the renderer and window it
  // draws with.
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
         // The options window is still open from the entry before, so the order of these entries
         // matters.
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
    // The walk passes the same control repeatedly; each name is measured once.
    if (!measured.insert(on).second) return;
    const auto c = quellor::test::Mark_Contrast(*mark, [this] { return Shot(); });
    ASSERT_GT(c.drawn, 200) << on << ": the mark is drawn";
    // At least a third must be strong: of 301 drawn, 100 fails (300 < 301) and 101 passes.
    EXPECT_GE(c.strong * 3, c.drawn) << on << ": " << c.strong << " of " << c.drawn;
  };
  // Row by row from the top: along each, then down.
  for (int row = 0; row < 10; ++row) {
    // Three lefts undo the two rights and try one control further left.
    for (engine::Key key : {engine::Key::Right, engine::Key::Right, engine::Key::Left, engine::Key::Left,
                            engine::Key::Left, engine::Key::Down}) {
      Press(key);
      measure();
    }
  }
  // Without this, a cursor stuck on one control would pass.
  EXPECT_GE(measured.size(), 8u);
}

}  // namespace
