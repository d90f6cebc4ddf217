/*
 * Drives a headless engine frame by frame to check the object tree, component lifecycle, scene
 * changes, drawing and rectangle geometry. The shared fixture gives each test a fresh harness and
 * world; a test builds objects, advances with Step and compares searches or a journal of
 * callbacks. First-frame calls, OnDestroy and queued scene loads happen inside a Step, so
 * expectations before and after one check different states. The frame loop test builds its own
 * harness, since its renderer has to be in the options at construction.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless/harness.h"
#include "test_assets.h"

namespace {

using engine::GameObject;

// Records its lifecycle calls into a shared journal as "<object>:<call>".
class Recorder : public engine::Behaviour {
 public:
  explicit Recorder(std::vector<std::string>* journal) : journal_(journal) {}

 protected:
  void OnCreate() override { Note("create"); }
  void OnActivate() override { Note("activate"); }
  void OnDeactivate() override { Note("deactivate"); }
  void OnFirstFrame() override { Note("first"); }
  void OnFrame() override { Note("frame"); }
  void OnAfterFrame() override { Note("after"); }
  void OnDestroy() override { Note("destroy"); }

 private:
  void Note(const char* what) { journal_->push_back(Object().Name() + ":" + what); }
  std::vector<std::string>* journal_;
};

class ObjectModel : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the journal must stay declared above h.
  std::vector<std::string> journal;  // outlives the harness, whose teardown still reports
  engine::Harness h{TestAssetsOptions()};
  engine::World& w = h.Scene();
};

TEST_F(ObjectModel, GlobalFindSeesOnlyObjectsActiveInTheScene) {
  GameObject& root = w.CreateObject("Root");
  GameObject& a = w.CreateObject("A", &root);
  GameObject& b = w.CreateObject("B", &a);
  EXPECT_EQ(engine::Find("B"), &b);
  a.SetActive(false);
  EXPECT_EQ(engine::Find("B"), nullptr);  // under an element that is off
  EXPECT_EQ(engine::Find("A"), nullptr);
  // B's own flag stays set; only the combined state, which counts its ancestors, turns false. That
  // is why switching A back on is enough to find B again.
  EXPECT_TRUE(b.ActiveSelf());
  EXPECT_FALSE(b.ActiveInScene());
  a.SetActive(true);
  EXPECT_EQ(engine::Find("B"), &b);
  EXPECT_EQ(engine::Find("b"), nullptr);  // names are compared exactly
}

TEST_F(ObjectModel, ChildSearchIsDepthFirstAndIncludesTheParent) {
  GameObject& p = w.CreateObject("Item");
  GameObject& first = w.CreateObject("First", &p);
  GameObject& deep = w.CreateObject("Item", &first);
  GameObject& second = w.CreateObject("Item", &p);
  (void)second;
  EXPECT_EQ(p.FindChild("Item"), &p);        // the parent itself comes first
  // First itself does not match, so the search goes down to its child and never reaches the Item
  // beside it.
  EXPECT_EQ(first.FindChild("Item"), &deep);
  GameObject& q = w.CreateObject("Q");
  GameObject& q1 = w.CreateObject("Q1", &q);
  GameObject& x_deep = w.CreateObject("X", &q1);
  GameObject& x_late = w.CreateObject("X", &q);
  EXPECT_EQ(q.FindChild("X"), &x_deep);      // an element's children before its next sibling
  q1.SetActive(false);
  EXPECT_EQ(q.FindChild("X"), &x_late);      // a switched-off subtree is skipped
  EXPECT_EQ(q.FindChild("X", true), &x_deep);
  // Q1 is still off here, so a path lookup passes through inactive objects. The path starts below
  // q and leaves out q's own name.
  EXPECT_EQ(q.FindPath("Q1/X"), &x_deep);
}

TEST_F(ObjectModel, SiblingOrderAndBringToFront) {
  GameObject& p = w.CreateObject("P");
  GameObject& a = w.CreateObject("A", &p);
  GameObject& b = w.CreateObject("B", &p);
  GameObject& c = w.CreateObject("C", &p);
  EXPECT_EQ(a.SiblingIndex(), 0);
  // The last sibling is drawn last, hence in front: A, B, C becomes B, C, A.
  a.BringToFront();
  EXPECT_EQ(p.Child(0), &b);
  EXPECT_EQ(p.Child(1), &c);
  EXPECT_EQ(p.Child(2), &a);
  c.SetSiblingIndex(0);
  EXPECT_EQ(p.Child(0), &c);
  c.SetSiblingIndex(99);  // clamped to the end
  EXPECT_EQ(p.Child(2), &c);
  std::vector<std::string> order;
  w.VisitDrawOrder([&](GameObject& o) { order.push_back(o.Name()); });
  EXPECT_EQ(order, (std::vector<std::string>{"P", "B", "A", "C"}));
}

TEST_F(ObjectModel, ReparentingUnderADescendantIsRefused) {
  GameObject& a = w.CreateObject("A");
  GameObject& b = w.CreateObject("B", &a);
  // Accepting this would close a loop, A under B under A, cut off from the roots. The refused call
  // leaves both links as they were.
  a.SetParent(&b);
  EXPECT_EQ(a.Parent(), nullptr);
  EXPECT_EQ(b.Parent(), &a);
}

TEST_F(ObjectModel, LifecycleOrderOverFrames) {
  GameObject& o = w.CreateObject("O");
  o.AddComponent<Recorder>(&journal);
  EXPECT_EQ(journal, (std::vector<std::string>{"O:create", "O:activate"}));
  journal.clear();
  h.Step();
  EXPECT_EQ(journal, (std::vector<std::string>{"O:first", "O:frame", "O:after"}));
  journal.clear();
  h.Step();
  EXPECT_EQ(journal, (std::vector<std::string>{"O:frame", "O:after"}));
  journal.clear();
  // The frame spent switched off adds nothing, and coming back repeats neither create nor first.
  o.SetActive(false);
  h.Step();
  o.SetActive(true);
  EXPECT_EQ(journal, (std::vector<std::string>{"O:deactivate", "O:activate"}));
  journal.clear();
  // Deactivation is immediate, while OnDestroy waits for the next Step.
  o.Destroy();
  EXPECT_EQ(journal, (std::vector<std::string>{"O:deactivate"}));
  EXPECT_EQ(engine::Find("O"), nullptr);  // gone for searches at once
  h.Step();
  EXPECT_EQ(journal, (std::vector<std::string>{"O:deactivate", "O:destroy"}));
}

TEST_F(ObjectModel, CreatedOnlyOnFirstActivationAndStartedOnlyWhenActive) {
  GameObject& hidden = w.CreateObject("Hidden");
  // Must come before AddComponent, which would otherwise note create and activate at once.
  hidden.SetActive(false);
  hidden.AddComponent<Recorder>(&journal);
  h.Step(2);
  EXPECT_TRUE(journal.empty());
  hidden.SetActive(true);
  h.Step();
  EXPECT_EQ(journal, (std::vector<std::string>{"Hidden:create", "Hidden:activate", "Hidden:first",
                                               "Hidden:frame", "Hidden:after"}));
}

TEST_F(ObjectModel, DisabledComponentGetsNoFrames) {
  GameObject& o = w.CreateObject("O");
  auto& r = o.AddComponent<Recorder>(&journal);
  r.SetEnabled(false);
  // Drops the create noted when the component was added. OnFirstFrame is still due afterwards,
  // because no frame ran while it was enabled.
  journal.clear();
  h.Step();
  EXPECT_TRUE(journal.empty());
  r.SetEnabled(true);
  h.Step();
  EXPECT_EQ(journal, (std::vector<std::string>{"O:activate", "O:first", "O:frame", "O:after"}));
}

TEST_F(ObjectModel, DestroyingAParentDestroysItsSubtreeAndExpiresRefs) {
  GameObject& p = w.CreateObject("P");
  GameObject& c = w.CreateObject("C", &p);
  c.AddComponent<Recorder>(&journal);
  engine::Ref<GameObject> ref_p(&p), ref_c(&c);
  p.Destroy();
  EXPECT_TRUE(ref_c);  // still there until the end of the frame
  h.Step();
  EXPECT_FALSE(ref_p);
  EXPECT_FALSE(ref_c);
  EXPECT_EQ(journal.back(), "C:destroy");
}

TEST_F(ObjectModel, DestroyDuringFrameIsSafe) {
  // A behaviour that destroys its own object and a neighbour from OnFrame.
  struct SelfDestroyer : engine::Behaviour {
    engine::Ref<GameObject> other;
    void OnFrame() override {
      // The Ref tests false once its object is gone, so B is reached only while it exists.
      if (other) other->Destroy();
      Object().Destroy();
    }
  };
  GameObject& a = w.CreateObject("A");
  GameObject& b = w.CreateObject("B");
  b.AddComponent<Recorder>(&journal);
  a.AddComponent<SelfDestroyer>().other = &b;
  // The second frame runs the loop again after both objects have gone, which would show a leftover
  // entry for either.
  h.Step(2);
  EXPECT_EQ(w.RootCount(), 0u);
}

TEST_F(ObjectModel, SceneChangeKeepsSurvivorsOnly) {
  // This load is complete on return, whereas the engine's own LoadScene below only queues the
  // change.
  ASSERT_TRUE(h.LoadScene("Engine_Sample"));
  GameObject& keeper = w.CreateObject("Keeper");
  keeper.SetSurvivesSceneChange(true);
  h.GetEngine().LoadScene("Engine_Next");
  EXPECT_NE(h.Find("Panel"), nullptr);  // the load happens at the end of the frame
  h.Step();
  EXPECT_EQ(h.Find("Panel"), nullptr);
  EXPECT_NE(h.Find("Next_Label"), nullptr);
  EXPECT_NE(h.Find("Keeper"), nullptr);
  EXPECT_EQ(h.GetEngine().SceneName(), "Engine_Next");
}

TEST_F(ObjectModel, MissingSceneFailsAndExitGameQuitsEvenWithoutItsScene) {
  EXPECT_FALSE(h.LoadScene("No_Such_Scene"));
  EXPECT_TRUE(h.LogContains("No_Such_Scene"));
  EXPECT_FALSE(h.GetEngine().QuitRequested());
  // This name is a request to quit. The check above shows that a missing scene alone does not set
  // the flag.
  h.GetEngine().LoadScene("ExitGame");
  h.Step();
  EXPECT_TRUE(h.GetEngine().QuitRequested());
}

TEST(FrameLoop, UiPassLabelsReachTheBackendOncePerFrame) {
  struct Recorder : engine::RenderBackend {
    int draws = 0;
    std::vector<size_t> label_counts;
    void Draw(engine::World&) override { ++draws; }
    void DrawOverlay(const engine::UiOverlay& o) override { label_counts.push_back(o.Labels().size()); }
  };
  struct Fps : engine::Behaviour {
    void OnUiPass() override {
      // A new figure every frame, so that every frame has something new to draw.
      const std::string text = std::to_string(engine::Time().frame_count) + " FPS";
      engine::DrawLabel({0, 0, 720, 64, text, 32, engine::Color{1, 0.92f, 0.016f, 1}});
    }
  };
  auto renderer = std::make_shared<Recorder>();
  auto options = TestAssetsOptions();
  options.renderer = renderer;
  engine::Harness h(options);
  h.Scene().CreateObject("Fps").AddComponent<Fps>();
  h.Step(3);
  EXPECT_EQ(renderer->draws, 3);
  // Labels do not pile up: leftovers from earlier frames would give 1, 2, 3.
  EXPECT_EQ(renderer->label_counts, (std::vector<size_t>{1, 1, 1}));
}

TEST_F(ObjectModel, ScreenPixelsMapToCanvasUnits) {
  engine::Engine& e = h.GetEngine();  // 720 x 1280 pixels
  engine::Vec2 centre = e.ScreenToCanvas({360, 640});
  EXPECT_FLOAT_EQ(centre.x, 0);
  EXPECT_FLOAT_EQ(centre.y, 0);
  // Canvas units have their origin at the centre with y upwards. 800 units span 720 pixels, so x
  // is (0 - 360) * 800 / 720 = -400.
  engine::Vec2 top_left = e.ScreenToCanvas({0, 0});
  EXPECT_FLOAT_EQ(top_left.x, -400);
  EXPECT_FLOAT_EQ(top_left.y, w.ReferenceSize().y / 2);
  engine::Vec2 back = e.CanvasToScreen(e.ScreenToCanvas({100, 900}));
  EXPECT_NEAR(back.x, 100, 1e-3);
  EXPECT_NEAR(back.y, 900, 1e-3);
}

TEST_F(ObjectModel, RectanglesFollowAnchorsOffsetsPivotAndScale) {
  GameObject& canvas = w.CreateObject("Canvas");
  canvas.SetCanvas(true);
  engine::Vec2 ref = w.ReferenceSize();
  EXPECT_FLOAT_EQ(ref.x, 800);
  // Width is fixed at 800 and height follows the screen's shape: 800 * 1280 / 720 is about 1422.2.
  EXPECT_FLOAT_EQ(ref.y, 800.0f * 1280 / 720);
  GameObject& full = w.CreateObject("Full", &canvas);
  full.Rect().Stretch({0, 0}, {0, -100});  // top edge lowered by 100
  EXPECT_FLOAT_EQ(full.Rect().Size().x, 800);
  EXPECT_FLOAT_EQ(full.Rect().Size().y, ref.y - 100);
  engine::Bounds b = full.Rect().WorldRect();
  EXPECT_FLOAT_EQ(b.max.y, ref.y / 2 - 100);
  EXPECT_FLOAT_EQ(b.min.y, -ref.y / 2);
  GameObject& tile = w.CreateObject("Tile", &full);
  tile.Rect().size_delta = {74, 74};
  tile.Rect().anchored_position = {-330, 330};
  // Scaling works about Full's pivot, so the tile's offset of (-330, 330) doubles to (-660, 660)
  // on the canvas.
  full.Rect().scale = {2, 2, 1};
  engine::Vec3 p = tile.Rect().WorldPosition();
  EXPECT_FLOAT_EQ(p.x, -660);
  EXPECT_FLOAT_EQ(p.y, -50 + 330 * 2);  // the parent's pivot sits 50 below the canvas centre
  // Setting a world position has to undo the parent's shift and scale: (10, 20) is (5, 35) inside
  // Full, as (20 + 50) / 2 = 35.
  tile.Rect().SetWorldPosition({10, 20, 0});
  EXPECT_FLOAT_EQ(tile.Rect().WorldPosition().x, 10);
  EXPECT_FLOAT_EQ(tile.Rect().WorldPosition().y, 20);
  // Offsets and anchored position describe the same rectangle.
  GameObject& corner = w.CreateObject("Corner", &canvas);
  // Anchored to the top edge at full width, with the pivot on that edge: offsets -116 and 0 give a
  // height of 116 and an anchored y of 0.
  corner.Rect().SetAnchors({0, 1}, {1, 1});
  corner.Rect().pivot = {0.5f, 1};
  corner.Rect().SetOffsetMin({0, -116});
  corner.Rect().SetOffsetMax({0, 0});
  EXPECT_FLOAT_EQ(corner.Rect().Size().y, 116);
  EXPECT_FLOAT_EQ(corner.Rect().anchored_position.y, 0);
  EXPECT_FLOAT_EQ(corner.Rect().WorldRect().min.y, ref.y / 2 - 116);
}

}  // namespace
