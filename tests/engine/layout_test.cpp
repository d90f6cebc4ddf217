/*
 * Exercises the path from JSON layout text to live objects: ResourceStore::ParseLayout reads the
 * text, and LayoutLoader builds it below a canvas, looking up component types by name in the
 * global registry. Build in the fixture runs that path for inline text, while other tests load
 * scenes and windows from an assets folder through the harness. Failures are recognised by
 * searching error strings or the log for fragments. Types that tests add go into the shared
 * registry, so each needs a name of its own.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "common/debug_log.h"
#include "engine/button.h"
#include "engine/component_registry.h"
#include "engine/image.h"
#include "engine/layout_loader.h"
#include "engine/named_animation.h"
#include "engine/resource_store.h"
#include "engine/text.h"
#include "test_assets.h"

namespace {

using engine::GameObject;

class Layouts : public ::testing::Test {
 protected:
  engine::Harness h{TestAssetsOptions()};

  // Builds a layout from text under a fresh canvas; returns null with error on failure.
  GameObject* Build(const std::string& text, std::string& error) {
    // The canvas is made before parsing, so it exists even when the text is rejected; the
    // BadLayouts test relies on this to look it up by root index.
    GameObject& canvas = h.Scene().CreateObject("Canvas");
    canvas.SetCanvas(true);
    auto json = engine::ResourceStore::ParseLayout(text, "inline.json", error);
    // Text that is not valid JSON ends here with error already filled in. Faults in the content,
    // such as an unknown component type, are reported by Instantiate.
    if (!json) return nullptr;
    engine::LayoutLoader loader(h.Scene(), h.GetEngine().Resources(), engine::ComponentRegistry::Global());
    return loader.Instantiate(*json, "inline.json", &canvas, error);
  }
};

TEST_F(Layouts, EveryTestLayoutAndSceneLoads) {
  EXPECT_EQ(h.CheckEveryLayout(), std::vector<std::string>{});
}

// Logs the missing-element line when its object has no "OK_Button", as windows do.
class Needs_OK_Button : public engine::Behaviour {
 protected:
  // Passing true makes the search count switched-off children as well, so the inactive OK_Button
  // in Complete.json below is accepted.
  void OnCreate() override {
    if (!Object().FindChild("OK_Button", true))
      quellor::DebugLog(Object().Name() + " Child OK_Button(game object) is null !!!");
  }
};

// Writes an assets folder with two sound layouts and four broken files, then expects exactly four
// failures. It builds its own harness because the fixture's one reads the regular test assets.
TEST(LayoutCheck, ReportsEveryBrokenLayoutAndScene) {
  namespace fs = std::filesystem;
  // Must come before the check, as the JSON below refers to the type by this name and would
  // otherwise fail as an unknown component.
  engine::ComponentRegistry::Global().Add<Needs_OK_Button>("Needs_OK_Button");
  fs::path assets = UniqueTempDir("broken-assets");
  fs::create_directories(assets / "resources" / "Window");
  fs::create_directories(assets / "scenes");
  // Each stream is a temporary that closes at the end of its statement, so the file is complete on
  // disk before the check reads it.
  std::ofstream(assets / "resources" / "Window" / "Good.json") << R"({"name": "Good"})";
  std::ofstream(assets / "resources" / "Window" / "Truncated.json") << R"({"name": )";
  // Hidden: its behaviour is created only when the check switches it on.
  std::ofstream(assets / "resources" / "Window" / "Hidden.json")
      << R"({"name": "Hidden", "active": false, "components": [{"type": "Needs_OK_Button"}]})";
  // Same behaviour and also switched off, but with the child it looks for, so this one must not be
  // reported.
  std::ofstream(assets / "resources" / "Window" / "Complete.json")
      << R"({"name": "Complete", "active": false, "components": [{"type": "Needs_OK_Button"}],
            "children": [{"name": "OK_Button", "active": false}]})";
  // Valid JSON whose component type is not registered, so the fault appears only when the scene is
  // built.
  std::ofstream(assets / "scenes" / "Odd.json") << R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})";
  // Here the hidden dialog sits inside a scene, which shows that the check switches on objects in
  // scenes too, not just in window layouts.
  std::ofstream(assets / "scenes" / "Lacking.json")
      << R"({"objects": [{"name": "Canvas", "canvas": true, "children": [
            {"name": "Dialog", "active": false, "components": [{"type": "Needs_OK_Button"}]}]}]})";
  engine::HarnessOptions o;
  o.assets = assets;
  std::vector<std::string> failures;
  {
    // The inner scope ends the harness before the folder it reads from is removed.
    engine::Harness h(o);
    failures = h.CheckEveryLayout();
  }
  fs::remove_all(assets);
  // One failure each, whatever order the folders are listed in.
  std::vector<std::vector<std::string>> expected = {
      {"Truncated.json"}, {"Window/Hidden: Hidden Child OK_Button(game object) is null !!!"},
      {"Odd.json", "Nope"}, {"scene Lacking: Dialog Child OK_Button"}};
  // Comparing the counts first also catches an extra failure that none of the expected entries
  // would match.
  ASSERT_EQ(failures.size(), expected.size()) << ::testing::PrintToString(failures);
  for (const auto& parts : expected) {
    int matches = 0;
    for (const auto& failure : failures) {
      bool all = true;
      // Every part has to occur in the same message, so "Odd.json" in one failure and "Nope" in
      // another would not count as a match.
      for (const auto& part : parts) all = all && failure.find(part) != std::string::npos;
      matches += all;
    }
    EXPECT_EQ(matches, 1) << parts.front() << " in " << ::testing::PrintToString(failures);
  }
}

TEST_F(Layouts, SceneBuildsObjectsComponentsRepeatsAndIncludes) {
  ASSERT_TRUE(h.LoadScene("Engine_Sample"));
  // The dots stand 30 units apart and symmetric about zero: index 0 is at -165 and index 11 at
  // -165 + 330 = 165.
  for (int i = 0; i < 12; ++i) {
    GameObject* dot = h.Find("Loading_Image" + std::to_string(i));
    ASSERT_NE(dot, nullptr) << i;
    EXPECT_FLOAT_EQ(dot->Rect().anchored_position.x, -165.0f + 30.0f * i);
  }
  EXPECT_EQ(h.Find("Loading_Image12"), nullptr);
  // The included window keeps its own children and takes the including node's name and flag.
  EXPECT_EQ(h.Find("Dialog"), nullptr);
  // Find passes over the dialog because it is switched off; FindAny returns inactive objects as
  // well.
  GameObject* dialog = h.FindAny("Dialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->ActiveSelf());
  ASSERT_NE(dialog->FindChild("OK_Button", true), nullptr);
  EXPECT_NE(dialog->FindChild("OK_Button", true)->GetComponent<engine::Button>(), nullptr);
  auto* anim = dialog->FindChild("Cancel_Button", true)->GetComponent<engine::NamedAnimation>();
  ASSERT_NE(anim, nullptr);
  EXPECT_FLOAT_EQ(anim->clips.at("Shake").duration, 0.4f);
  // Sprites are loaded by path.
  auto* image = dialog->FindChild("OK_Button", true)->GetComponent<engine::Image>();
  ASSERT_TRUE(image->sprite);
  EXPECT_EQ(image->sprite->width, 4);
  EXPECT_FLOAT_EQ(image->sprite->pivot.x, 0.5f);
}

TEST_F(Layouts, RepeatWithStartIndex) {
  std::string error;
  // The running index replaces {0} and starts at "from", so a count of 2 gives 3 and 4. The raw
  // string needs the delimiter J because the name itself contains a closing bracket followed by a
  // quote, which would end a plain one.
  GameObject* root = Build(R"J({"name": "Row", "children": [
      {"name": "Pa_Image ({0})", "repeat": {"from": 3, "count": 2}}]})J", error);
  ASSERT_NE(root, nullptr) << error;
  EXPECT_NE(root->FindChild("Pa_Image (3)"), nullptr);
  EXPECT_NE(root->FindChild("Pa_Image (4)"), nullptr);
  EXPECT_EQ(root->FindChild("Pa_Image (5)"), nullptr);
}

TEST_F(Layouts, OnCreateSeesTheWholeLayout) {
  struct Finder : engine::Behaviour {
    bool found = false;
    void OnCreate() override { found = Object().FindChild("Deep") != nullptr; }
  };
  engine::ComponentRegistry::Global().Add<Finder>("Engine_Test_Finder");
  std::string error;
  // The component is listed before the children and Deep lies two levels down, so it is found only
  // if OnCreate waits until the whole tree is built.
  GameObject* root = Build(R"({"name": "W", "components": [{"type": "Engine_Test_Finder"}],
      "children": [{"name": "A", "children": [{"name": "Deep"}]}]})", error);
  ASSERT_NE(root, nullptr) << error;
  EXPECT_TRUE(root->GetComponent<Finder>()->found);
}

struct BadLayout {
  const char* text;
  const char* expected;  // part of the error
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// BadLayout. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadLayout& b, std::ostream* os) { *os << b.expected; }

class BadLayouts : public Layouts, public ::testing::WithParamInterface<BadLayout> {};

TEST_P(BadLayouts, FailAsAWholeNamingFileAndNode) {
  std::string error;
  // New roots are appended, so the count before Build is the index of the canvas that Build
  // creates.
  size_t roots_before = h.Scene().RootCount();
  GameObject* built = Build(GetParam().text, error);
  EXPECT_EQ(built, nullptr);
  EXPECT_NE(error.find("inline.json"), std::string::npos) << error;
  EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
  // Nothing of it is left under the canvas.
  GameObject* canvas = h.Scene().Root(roots_before);
  EXPECT_EQ(canvas->ChildCount(), 0u);
}

// The first case expects the path W/X, showing that an error names the nested node and not just
// the root. The last is cut-off text, which fails in parsing before any node exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadLayouts,
    ::testing::Values(
        BadLayout{R"({"name": "W", "children": [{"name": "X", "components": [{"type": "Nope"}]}]})",
                  "W/X: unknown component type \"Nope\""},
        BadLayout{R"({"name": "W", "components": [{"type": "Text", "font_size": "big"}]})",
                  "field \"font_size\" must be an integer"},
        BadLayout{R"({"name": "W", "rect": {"size": [1]}})", "\"size\" must be [x, y]"},
        BadLayout{R"({"name": "W", "colour": [1, 1, 1]})", "unknown key \"colour\""},
        BadLayout{R"({"name": "W", "children": [{"active": true}]})", "needs a \"name\""},
        BadLayout{R"({"name": "W", "include": "Window/Missing"})", "Window/Missing"},
        BadLayout{R"({"name": "W", "components": [{"type": "Text", "alignment": "centre"}]})",
                  "alignment"},
        BadLayout{R"({"name": "W", )", "inline.json"}));

TEST_F(Layouts, MissingSpriteGivesNoSpriteAndALogLine) {
  std::string error;
  GameObject* root = Build(R"({"name": "W", "components": [{"type": "Image", "sprite": "Sprites/None"}]})", error);
  // Unlike an unknown component type, a sprite that cannot be loaded does not fail the layout: the
  // object and its Image are still built.
  ASSERT_NE(root, nullptr) << error;
  EXPECT_FALSE(root->GetComponent<engine::Image>()->sprite);
  EXPECT_TRUE(h.LogContains("Sprites/None"));
}

TEST_F(Layouts, ResourcePathsMayNotLeaveTheirRoots) {
  EXPECT_FALSE(engine::ResourceStore::IsSafePath("../secret"));
  EXPECT_FALSE(engine::ResourceStore::IsSafePath("/etc/passwd"));
  // A step upwards is refused in the middle of a path too, not only at its start.
  EXPECT_FALSE(engine::ResourceStore::IsSafePath("Window/../../x"));
  EXPECT_FALSE(engine::ResourceStore::IsSafePath("a\\b"));
  EXPECT_TRUE(engine::ResourceStore::IsSafePath("text/en_US/Text"));
  EXPECT_FALSE(h.GetEngine().Resources().LoadText("../CMakeLists"));
}

TEST_F(Layouts, InstantiateFromResourceUnderParent) {
  ASSERT_TRUE(h.LoadScene("Engine_Next"));
  GameObject* canvas = h.Find("Canvas");
  GameObject* window = h.Instantiate("Window/Engine_Test_Window", canvas);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Parent(), canvas);
  EXPECT_EQ(h.TextOf("Message_Text"), "Message");
  // An unknown resource gives null and a log line with its path, and the window made before stays
  // in place.
  EXPECT_EQ(h.Instantiate("Window/Nothing_Here", canvas), nullptr);
  EXPECT_TRUE(h.LogContains("Window/Nothing_Here"));
}

}  // namespace
