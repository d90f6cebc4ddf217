#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/rich_text.h"
#include "engine/sdl/ttf_text_measurer.h"
#include "engine/text.h"
#include "test_assets.h"

namespace {

TEST(RichText, TagsMakeRunsAndMalformedTagsStayAsText) {
  auto runs = engine::ParseRichText("01:23<size=24>.50</size>", 40, engine::Color::White(), true);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "01:23");
  EXPECT_EQ(runs[0].size, 40);
  EXPECT_EQ(runs[1].text, ".50");
  EXPECT_EQ(runs[1].size, 24);

  runs = engine::ParseRichText("<color=#FF0000>red</color> <color=yellow>y</color>", 10,
                               engine::Color::White(), true);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].color, (engine::Color{1, 0, 0, 1}));
  EXPECT_EQ(runs[1].color, engine::Color::White());

  struct Case { const char* in; bool rich; const char* shown; };
  const Case cases[] = {
      {"<size=64>3</size><size=32> piece </size>", true, "3 piece "},
      {"a < b > c", true, "a < b > c"},
      {"<size=x>big</size>", true, "<size=x>big</size>"},
      {"</size>stray", true, "</size>stray"},
      {"<b>bold</b> <i>it</i>", true, "bold it"},
      {"<size=64>Evil</size>", false, "<size=64>Evil</size>"},  // player data shows tags as typed
      {"<unknown>x</unknown>", true, "<unknown>x</unknown>"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::PlainText(c.in, c.rich), c.shown) << c.in;
}

TEST(Fonts, RealFontsAreFoundIncludingTheCjkFace) {
  auto latin = engine::sdl::FindFont("sans-serif:lang=en");
  auto cjk = engine::sdl::FindFont("sans-serif:lang=zh-tw");
  ASSERT_FALSE(latin.path.empty());
  ASSERT_FALSE(cjk.path.empty());
  engine::sdl::TtfTextMeasurer m(latin, cjk);
  ASSERT_TRUE(m.Ok());
  // Proportional widths: a row of W is wider than a row of i; a CJK character is
  // measured with the CJK face (about one em), not as missing.
  EXPECT_GT(m.Advance("WWWW", 32), 2 * m.Advance("iiii", 32));
  float han = m.Advance("\xe9\xbe\x8d", 32);  // U+9F8D
  EXPECT_GT(han, 24);
  EXPECT_LT(han, 40);
  EXPECT_GT(m.Advance("abc", 64), 1.8f * m.Advance("abc", 32));
}

TEST(TextElement, PreferredSizesUseTheMeasurerAndTheRectWidth) {
  engine::Harness h(TestAssetsOptions());
  engine::GameObject& canvas = h.Scene().CreateObject("Canvas");
  canvas.SetCanvas(true);
  engine::GameObject& o = h.Scene().CreateObject("Label", &canvas);
  auto& text = o.AddComponent<engine::Text>();
  text.font_size = 30;
  auto& m = h.GetEngine().Measurer();
  o.Rect().size_delta = {1000, 50};
  text.SetText("Hello");
  EXPECT_FLOAT_EQ(text.PreferredWidth(), m.Advance("Hello", 30));
  text.SetText("12<size=60>34</size>");
  EXPECT_FLOAT_EQ(text.PreferredWidth(), m.Advance("12", 30) + m.Advance("34", 60));
  EXPECT_FLOAT_EQ(text.PreferredHeight(), m.LineHeight(60));
  // A word is not broken where its size changes.
  o.Rect().size_delta = {m.Advance("12", 30) + 1, 50};
  EXPECT_FLOAT_EQ(text.PreferredHeight(), m.LineHeight(60));
  // Wrapping at the rectangle's width: a long message takes several lines.
  text.SetText("one two three four five six seven eight nine ten eleven twelve");
  o.Rect().size_delta = {200, 50};
  float one_line = m.LineHeight(30);
  EXPECT_GE(text.PreferredHeight(), 3 * one_line);
  for (const auto& line : text.Layout().lines) EXPECT_LE(line.width, 200 + m.Advance(" ", 30));
  text.wrap = false;
  EXPECT_FLOAT_EQ(text.PreferredHeight(), one_line);
  text.SetText("a\nb");
  EXPECT_FLOAT_EQ(text.PreferredHeight(), 2 * one_line);
}

}  // namespace
