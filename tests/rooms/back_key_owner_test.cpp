// The back key has one owner, the engine's dispatch to OnBack: no shipped code outside
// the engine's input reads the key itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "source_tree.h"

namespace {

// What reading the back key looks like in code: the key itself, the keys SDL delivers
// for it, and the engine's dispatch calls.
const std::vector<std::string> kBackKeyWords = {"Key::Escape", "SDLK_ESCAPE", "SDLK_AC_BACK",
                                                "SDL_CONTROLLER_BUTTON_B", "BackDown(", "TakeBack("};

// Where the back key may be named: its definition, the backend's key map, the engine's
// one dispatch, and the harness that presses it for tests.
const std::vector<std::string> kBackKeyHomes = {"engine/input_state.h", "engine/sdl/sdl_input.cpp",
                                                "engine/engine.cpp", "engine/headless/harness.cpp"};

// The lines of `text` whose code (not comments or strings) reads the back key.
std::vector<int> BackKeyReads(const std::string& text) {
  std::vector<int> out;
  std::istringstream lines(rooms::WithoutComments(text, true));
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    for (const std::string& word : kBackKeyWords)
      if (line.find(word) != std::string::npos) {
        out.push_back(number);
        break;
      }
  }
  return out;
}

TEST(BackKeyOwner, ReadsOfTheKeyAreFoundInCodeOnly) {
  struct Case {
    const char* code;
    std::vector<int> lines;
  };
  const std::vector<Case> cases = {
      {"void T::OnFrame() {\n  if (engine::Input().KeyDown(engine::Key::Escape)) Hide();\n}\n", {2}},
      {"if (Ready() && engine::Input().TakeKeyDown(engine::Key::Escape)) Close();", {1}},
      {"if (input.BackDown()) input.TakeBack();", {1}},
      {"switch (k) {\n  case SDLK_ESCAPE: return Key::Back;\n  case SDLK_AC_BACK: break;\n}", {2, 3}},
      {"bool T::OnBack() {\n  if (Ready()) Close_Button->Click();\n  return true;\n}\n", {}},
      {"// Escape closes it (Key::Escape reaches OnBack)\nint x;\n", {}},
      {"/* Key::Escape\n   SDLK_ESCAPE */ int y;\nKeyDown(Key::Escape);\n", {3}},
      {"Log(\"Key::Escape pressed\"); char q = '\"'; KeyDown(Key::Enter);\n", {}},
      {"auto s = R\"(Key::Escape)\"; KeyDown(Key::Escape);\n", {1}},
      {"auto s = R\"x(// )x\"; KeyDown(Key::Escape);\n", {1}},
  };
  for (const Case& c : cases) EXPECT_EQ(BackKeyReads(c.code), c.lines) << c.code;
}

TEST(BackKeyOwner, NoShippedCodeButTheEngineInputReadsTheBackKey) {
  const auto root = rooms::SourceDir();
  const std::vector<std::string> files = rooms::ShippedSources(root);
  ASSERT_FALSE(files.empty()) << root;
  for (const std::string& home : kBackKeyHomes)
    EXPECT_NE(std::find(files.begin(), files.end(), home), files.end()) << home << " is gone: mend the list";
  for (const std::string& file : files) {
    if (std::find(kBackKeyHomes.begin(), kBackKeyHomes.end(), file) != kBackKeyHomes.end()) continue;
    for (int line : BackKeyReads(rooms::ReadText(root / file)))
      ADD_FAILURE() << file << ":" << line
                    << ": reads the back key; take it in OnBack instead (base/window_pattern.h)";
  }
}

}  // namespace
