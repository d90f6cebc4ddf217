// The account windows' layouts build and each window finds every child it needs; the
// behaviours are registered under the names layouts use.

#include <gtest/gtest.h>

#include "account/login_accout_window.h"
#include "account/options_window.h"
#include "account_fixture.h"
#include "engine/component_registry.h"

namespace {

TEST(AccountLayouts, BuildAndFindTheirChildren) {
  RegisterBaseBehaviours();
  RegisterAccountBehaviours();
  for (const char* type : {"TProFile_Image", "TStreamingAssets_Image", "TUrl_Image", "TFlag_Image",
                           "TLogin_Accout_Window", "TOptions_Window"})
    EXPECT_TRUE(engine::ComponentRegistry::Global().Has(type)) << type;
  engine::Harness h;
  engine::GameObject& canvas = h.Scene().CreateObject("Canvas");
  canvas.SetCanvas(true);
  h.Step();
  // Not in the scene: built from their resources on first use.
  TLogin_Accout_Window* login = TLogin_Accout_Window::Instance();
  ASSERT_NE(login, nullptr);
  login->Show(nullptr);
  TOptions_Window* options = TOptions_Window::Instance();
  ASSERT_NE(options, nullptr);
  options->Show(nullptr);
  h.Step();
  EXPECT_TRUE(login->Ready());
  EXPECT_TRUE(options->Ready());
  EXPECT_EQ(login->Object().Parent(), &canvas);
  for (const auto& line : h.Log()) EXPECT_EQ(line.find("is null"), std::string::npos) << line;
}

}  // namespace
