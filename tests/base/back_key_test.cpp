// The back key has one owner: one press acts on one window, whichever of two windows
// standing over each other was created (and so runs its frame tick) first.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/base_behaviours.h"
#include "base/busy_window.h"
#include "base/info_window.h"
#include "base/memo_window.h"
#include "base/message_toast.h"
#include "base/message_window.h"
#include "engine/headless/harness.h"

namespace {

// A screen as the menus write them: the back key closes it.
class TTest_Screen : public TWindow<TTest_Screen> {
 public:
  static constexpr std::string_view Window_Name = "Test_Screen";
  static constexpr std::string_view Resource_Path = "";

  void Show() {
    if (!Prepare()) return;
    Object().SetActive(true);
    Object().BringToFront();
  }

 protected:
  void Setup(TSetup&) override {}
  // Returning true reports the press as used, so it goes no further to a window behind.
  bool OnBack() override {
    Object().SetActive(false);
    return true;
  }
};

// The name doubles as the scene object's name: On() finds the window by it, so the two have to
// match.
struct WindowKind {
  const char* name;
  // Builds the window under the canvas (switched off), so that its frame tick is
  // registered in this order.
  std::function<void(engine::Harness&, engine::GameObject& canvas)> create;
  std::function<void()> show;
  // The back key closes it when it is the top window.
  bool back_closes;
};

// The table outlives many scenes. Its functions keep no window pointer but ask Instance() when
// they run, so they still work after Scene().Clear().
std::vector<WindowKind> Kinds() {
  auto instantiate = [](const char* path) {
    // ASSERT_NE returns from the lambda alone, not from the test, and compiles here because the
    // lambda returns void.
    return [path](engine::Harness& h, engine::GameObject& canvas) { ASSERT_NE(h.Instantiate(path, &canvas), nullptr); };
  };
  return {
      {"Message_Window", instantiate("Title/Message_Window"),
       [] { TMessage_Window::Instance()->Show("Quit?", "OK", nullptr, "Cancel", [] { TMessage_Window::Off(); }); },
       true},
      {"Memo_Window", instantiate("Title/Memo_Window"),
       [] { TMemo_Window::Instance()->Show("Notice", "OK", nullptr, "Close", [] { TMemo_Window::Off(); }); }, true},
      {"Info_Window", [](engine::Harness&, engine::GameObject&) { ASSERT_NE(TInfo_Window::Instance(), nullptr); },
       [] { TInfo_Window::Instance()->Show("Hint"); }, false},
      {"Message_Toast", [](engine::Harness&, engine::GameObject&) { ASSERT_NE(TMessage_Toast::Instance(), nullptr); },
       [] { TMessage_Toast::Instance()->Show("Saved", nullptr, 5); }, false},
      {"Busy_Window", instantiate("Title/Busy_Window"), [] { TBusy_Window::Instance()->Show(); }, false},
      {"Test_Screen",
       [](engine::Harness& h, engine::GameObject& canvas) {
         engine::GameObject& screen = h.Scene().CreateObject("Test_Screen", &canvas);
         // Switched off before the component is added, so that the screen starts hidden like the
         // other windows.
         screen.SetActive(false);
         screen.AddComponent<TTest_Screen>();
       },
       [] { TTest_Screen::Instance()->Show(); }, true},
  };
}

// Looks at the object's own switch, not its parents'. FindAny also sees switched-off objects; one
// that does not exist counts as off.
bool On(engine::Harness& h, const char* name) {
  engine::GameObject* o = h.FindAny(name);
  return o && o->ActiveSelf();
}

TEST(BackKey, OnePressClosesOnlyTheFrontWindowOfEveryPair) {
  RegisterBaseBehaviours();
  engine::Harness h;
  const std::vector<WindowKind> kinds = Kinds();
  for (const WindowKind& front : kinds) {
    for (const WindowKind& back : kinds) {
      // Comparing addresses works because both loops refer to elements of the same vector. Six
      // kinds give 30 ordered pairs, each run in two creation orders: 60 rounds.
      if (&front == &back) continue;
      for (bool front_created_first : {true, false}) {
        const std::string pair = std::string(front.name) + " over " + back.name +
                                 (front_created_first ? ", front created first" : ", back created first");
        h.Scene().Clear();
        engine::GameObject& canvas = h.Scene().CreateObject("Canvas");
        canvas.SetCanvas(true);
        const WindowKind& first = front_created_first ? front : back;
        const WindowKind& second = front_created_first ? back : front;
        first.create(h, canvas);
        second.create(h, canvas);
        // The window shown last ends up in front, so the stacking is the same in both creation
        // orders and only the order of the frame ticks differs.
        back.show();
        front.show();
        h.Step();
        // Without this check, a window that never opened would pass for one closed by the key.
        ASSERT_TRUE(On(h, front.name) && On(h, back.name)) << pair;

        h.PressBack();
        // A front window that the key does not close still uses the press up: it stays, and the
        // window behind stays too.
        EXPECT_EQ(On(h, front.name), !front.back_closes) << pair;
        EXPECT_TRUE(On(h, back.name)) << pair << ": the window behind saw the same press";
        // With the front window still standing, a second press would meet it again and tell
        // nothing about the one behind.
        if (!front.back_closes) continue;
        h.PressBack();
        EXPECT_EQ(On(h, back.name), !back.back_closes) << pair << ": the next press is the window behind's";
      }
    }
  }
}

}  // namespace
