// Every layout of the shared windows builds, and each window finds the children it
// needs when it is created.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ad_image.h"
#include "base/base_behaviours.h"
#include "base/busy_window.h"
#include "base/fader_image.h"
#include "base/info_window.h"
#include "base/memo_window.h"
#include "base/message_toast.h"
#include "base/message_window.h"
#include "engine/engine.h"
#include "engine/headless/harness.h"

namespace {

// Gives each window class a plain function of the same type, so the table can hold them side by
// side. A missing component counts as not ready instead of being dereferenced.
template <class T>
bool ReadyOf(engine::GameObject& o) {
  T* window = o.GetComponent<T>();
  return window && window->Ready();
}

struct LayoutCase {
  const char* path;
  const char* name;
  bool (*ready)(engine::GameObject&);
};

TEST(SharedLayouts, BuildAndFindTheirChildren) {
  RegisterBaseBehaviours();
  engine::Harness h;
  const std::vector<LayoutCase> cases = {
      {"Title/Message_Window", "Message_Window", ReadyOf<TMessage_Window>},
      {"Title/Memo_Window", "Memo_Window", ReadyOf<TMemo_Window>},
      {"Title/Busy_Window", "Busy_Window", ReadyOf<TBusy_Window>},
      {"Title/Fader_Image", "Fader_Image", ReadyOf<TFader_Image>},
      {"Title/TAD_Image", "TAD_Image", ReadyOf<TAD_Image>},
      {"Window/Message_Toast", "Message_Toast", ReadyOf<TMessage_Toast>},
      {"Window/Info_Window", "Info_Window", ReadyOf<TInfo_Window>},
  };
  for (const auto& c : cases) {
    // The harness is shared by all cases, so the scene is emptied to keep one window from being
    // found in place of the next.
    h.Scene().Clear();
    engine::GameObject& canvas = h.Scene().CreateObject("Canvas");
    canvas.SetCanvas(true);
    engine::GameObject* o = h.Instantiate(c.path, &canvas);
    ASSERT_NE(o, nullptr) << c.path << ": " << (h.Log().empty() ? "" : h.Log().back());
    EXPECT_EQ(o->Name(), c.name);
    // A layout may come switched off, as the toast does, so it is activated and given a frame
    // before its readiness is asked.
    o->SetActive(true);
    h.Step();
    EXPECT_TRUE(c.ready(*o)) << c.path;
  }
  // The log is not cleared between cases, so this one pass covers the messages of every layout
  // built above.
  for (const auto& line : h.Log()) EXPECT_EQ(line.find("is null"), std::string::npos) << line;
}

TEST(SharedLayouts, BusyImageHasItsTwelveDots) {
  RegisterBaseBehaviours();
  engine::Harness h;
  engine::GameObject& canvas = h.Scene().CreateObject("Canvas");
  canvas.SetCanvas(true);
  engine::GameObject* o = h.Instantiate("Window/Busy_Image", &canvas);
  ASSERT_NE(o, nullptr);
  h.Step();
  auto* spinner = o->GetComponent<TBusy_Image>();
  ASSERT_NE(spinner, nullptr);
  // Checked after a frame, and slot by slot, since a single child that was not found would leave
  // just its own slot null.
  for (auto* image : spinner->Loading_Image_ary) EXPECT_NE(image, nullptr);
}

}  // namespace
