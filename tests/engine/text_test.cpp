#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/engine.h"
#include "engine/rich_text.h"
#include "engine/sdl/bidi_line.h"
#include "engine/sdl/ttf_text_measurer.h"
#include "engine/text.h"
#include "test_assets.h"
#include "tests/script_names.h"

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

// A 30-point label on a canvas of its own.
engine::Text& Add_Label(engine::Harness& h) {
  engine::GameObject& canvas = h.Scene().CreateObject("Canvas");
  canvas.SetCanvas(true);
  auto& text = h.Scene().CreateObject("Label", &canvas).AddComponent<engine::Text>();
  text.font_size = 30;
  return text;
}

TEST(TextElement, PreferredSizesUseTheMeasurerAndTheRectWidth) {
  engine::Harness h(TestAssetsOptions());
  engine::Text& text = Add_Label(h);
  engine::GameObject& o = text.Object();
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

struct TScale_Case {
  float scale;
  const char* text;
  bool wrap;
  float width, lines;  // the box: width, and height in lines of the designed size
  bool whole;          // room for the whole scale
};

// The player's text size: each label grows by it as far as its box allows, never below
// its designed size, and to the largest size that fits.
TEST(TextElement, TheTextScaleGrowsALabelAsFarAsItsBoxAllows) {
  engine::Harness h(TestAssetsOptions());
  engine::Text& text = Add_Label(h);
  engine::GameObject& o = text.Object();
  auto& m = h.GetEngine().Measurer();
  const float hello = m.Advance("Hello", 30);
  const TScale_Case cases[] = {
      {1, "Hello", false, hello + 1, 1, true},
      {1.25f, "Hello", false, 1000, 2, true},
      {1.5f, "Hello", false, 1000, 2, true},
      {1.5f, "Hello", false, hello + 1, 1, false},          // no room: as designed
      {1.5f, "Hello", false, hello * 1.2f, 2, false},       // some room: part way
      {1.5f, "Hello", false, 1000, 1.2f, false},            // a low box: no taller than it
      {1.5f, "one two three four five", true, 260, 2.2f, false},
      {1.25f, "one two three four five", true, 1000, 3, true},
  };
  for (const TScale_Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.scale) + " in " + std::to_string(c.width));
    h.GetEngine().SetTextScale(c.scale);
    text.wrap = c.wrap;
    text.SetText(c.text);
    o.Rect().size_delta = {c.width, c.lines * m.LineHeight(30)};
    const int full = static_cast<int>(std::lround(30 * c.scale));
    const int shown = text.ShownFontSize();
    EXPECT_EQ(shown == full, c.whole) << shown;
    EXPECT_GE(shown, 30);
    EXPECT_LE(shown, full);
    auto fits = [&] {
      return text.PreferredHeight() <= o.Rect().Size().y + 0.5f && (c.wrap || text.PreferredWidth() <= c.width + 0.5f);
    };
    EXPECT_TRUE(fits());
    if (shown < full) {
      // One size more would not fit.
      text.font_size = shown + 1;
      h.GetEngine().SetTextScale(1);
      EXPECT_FALSE(fits()) << shown + 1;
      text.font_size = 30;
    }
  }
}

// A run with a size of its own grows in step with the label: a large count beside a
// small word keeps its proportions at every text size (to the label's rounded size), and both stay as designed at 100 %.
TEST(TextElement, SizedRunsGrowWithTheTextScale) {
  engine::Harness h(TestAssetsOptions());
  engine::Text& text = Add_Label(h);
  engine::GameObject& o = text.Object();
  text.rich_text = true;
  text.SetText("<size=60>12</size><size=20> piece</size> left");
  o.Rect().size_delta = {2000, 400};
  struct TCase {
    float scale;
    int count, word, rest;
  };
  for (const TCase c : {TCase{1, 60, 20, 30}, TCase{1.25f, 76, 25, 38}, TCase{1.5f, 90, 30, 45}}) {
    SCOPED_TRACE(c.scale);
    h.GetEngine().SetTextScale(c.scale);
    const std::vector<engine::TextRun> runs = text.Runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].size, c.count);
    EXPECT_EQ(runs[1].size, c.word);
    EXPECT_EQ(runs[2].size, c.rest);
  }
  h.GetEngine().SetTextScale(1);
}

TEST(Shaping, EveryScriptDrawsFromAFaceThatHasItInTheOrderItIsRead) {
  engine::sdl::TtfTextMeasurer m;
  ASSERT_TRUE(m.Ok());
  for (const TScript_Name& name : Script_Names()) {
    const auto runs = View_Of(m.Shape(name.name, 30));
    for (const std::string& missing : Missing_Glyphs(runs)) ADD_FAILURE() << name.script << ": " << missing;
    EXPECT_EQ(Order_Fault(runs, name), "") << name.script;
    EXPECT_GT(m.Advance(name.name, 30), 30) << name.script;
  }
  // A character no face has is found out, not passed over.
  EXPECT_EQ(Missing_Glyphs(View_Of(m.Shape("a\U0010FFFDb", 30))).size(), 1u);
}

TEST(Shaping, MarksAndJoinedLettersTakeTheRoomOfTheirCluster) {
  engine::sdl::TtfTextMeasurer m;
  ASSERT_TRUE(m.Ok());
  struct Case {
    const char* text;
    const char* same_width_as;  // drawn alike, one cluster each
  };
  const Case cases[] = {
      {"e\u0301", "\u00e9"},                        // a combining accent sits on its letter
      {"\U0001F44D\U0001F3FD", "\U0001F44D"},      // a skin tone colours the thumb, no second picture
      {"\U0001F469\u200D\U0001F4BB", "\U0001F4BB"},  // a joined emoji is one picture
  };
  for (const Case& c : cases) EXPECT_NEAR(m.Advance(c.text, 40), m.Advance(c.same_width_as, 40), 2) << c.text;
  // Arabic letters join: lam and alef become one narrower sign.
  EXPECT_LT(m.Advance("\u0644\u0627", 40), m.Advance("\u0644", 40) + m.Advance("\u0627", 40) - 5);
}

TEST(Bidi, RunsAreDrawnFromTheHighestLevelDown) {
  struct Case {
    std::vector<int> levels;
    std::vector<size_t> order;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 1, 2}},
      {{1, 1, 1}, {2, 1, 0}},
      {{0, 1, 1, 0}, {0, 2, 1, 3}},
      {{1, 2, 1}, {2, 1, 0}},        // a number inside a right-to-left stretch stays whole
      {{1, 2, 2, 1}, {3, 1, 2, 0}},
      {{0, 1, 2, 1, 0}, {0, 3, 2, 1, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::sdl::VisualOrder(c.levels), c.order) << ::testing::PrintToString(c.levels);

  struct Line {
    std::u32string text;
    bool rtl;
    std::vector<int> levels;
  };
  const Line lines[] = {
      {U"ab c", false, {0, 0, 0, 0}},
      {U"\u05d0\u05d1 c", true, {1, 1, 1, 2}},
      {U"a \u05d0\u05d1 ", false, {0, 0, 1, 1, 0}},  // the trailing blank goes back to the paragraph
      {U"\u0639\u0644 12", true, {1, 1, 1, 2, 2}},
  };
  for (const Line& l : lines) {
    const auto bidi = engine::sdl::ResolveBidi(l.text);
    EXPECT_EQ(bidi.rtl, l.rtl);
    EXPECT_EQ(bidi.levels, l.levels);
  }
}

TEST(TextElement, ANameTooWideForItsBoxEndsWithAnEllipsis) {
  engine::Harness h(TestAssetsOptions());
  auto* m = dynamic_cast<engine::sdl::TtfTextMeasurer*>(&h.GetEngine().Measurer());
  ASSERT_NE(m, nullptr);
  engine::GameObject& canvas = h.Scene().CreateObject("Canvas");
  canvas.SetCanvas(true);
  engine::GameObject& o = h.Scene().CreateObject("Name", &canvas);
  auto& text = o.AddComponent<engine::Text>();
  text.font_size = 30;
  text.rich_text = false;
  text.wrap = false;
  text.ellipsis = true;
  for (const TLong_Name& c : Long_Names()) {
    for (float box : {120.0f, 200.0f, 260.0f}) {
      o.Rect().size_delta = {box, 50};
      text.SetText(c.name);
      const auto block = text.Layout();
      ASSERT_EQ(block.lines.size(), 1u);
      ASSERT_EQ(block.lines[0].pieces.size(), 1u);
      const std::string shown = block.lines[0].pieces[0].text;
      EXPECT_LE(block.width, box) << c.name;
      EXPECT_FLOAT_EQ(block.width, m->Advance(shown, 30)) << shown;
      // What is kept is the start of the name, cut between whole characters.
      const std::string kept = shown.substr(0, shown.size() - std::string_view(kEllipsis).size());
      ASSERT_EQ(std::string(c.name).rfind(kept, 0), 0u) << shown;
      ASSERT_GT(kept.size(), 0u) << box;
      const std::string full = c.name;
      size_t len = 1, last = 0;
      for (size_t i = 0; i < kept.size(); i += len) {
        last = i;
        quellor::utf8::Decode(kept, i, len);
      }
      char32_t prev = quellor::utf8::Decode(kept, last, len);
      char32_t next = quellor::utf8::Decode(full, kept.size(), len);
      EXPECT_TRUE(next == ' ' || engine::MayCutBetween(prev, next)) << shown;
      // The next whole character would not have fitted.
      size_t end = kept.size();
      while (end < full.size() && full[end] == ' ') ++end;
      for (bool first = true; end < full.size(); first = false) {
        next = quellor::utf8::Decode(full, end, len);
        if (!first && engine::MayCutBetween(prev, next)) break;
        prev = next;
        end += len;
      }
      EXPECT_GT(m->Advance(full.substr(0, end) + kEllipsis, 30), box) << shown;
      EXPECT_EQ(Ellipsis_Fault(View_Of(m->Shape(shown, 30)), c.ellipsis_left), "") << shown;
    }
  }
  // A name that fits is shown whole; text that is not cut keeps every line.
  text.SetText("Ann");
  EXPECT_EQ(text.Layout().lines[0].pieces[0].text, "Ann");
  text.SetText("a\nb");
  EXPECT_EQ(text.Layout().lines.size(), 2u);
}

TEST(TextLayout, CutsFallBetweenCharactersWithTheirMarks) {
  struct Case {
    char32_t prev, next;
    bool may_cut;
  };
  const Case cases[] = {
      {U'a', U'b', true},
      {U'e', 0x0301, false},       // combining acute
      {0x0915, 0x094D, false},     // Devanagari ka, virama
      {0x094D, 0x0937, false},     // virama, ssa: one conjunct
      {0x0915, 0x093F, false},     // ka, vowel sign i
      {0x0938, 0x0915, true},
      {0x0E2A, 0x0E31, false},     // Thai mai han-akat
      {0x05D3, 0x05B8, false},     // Hebrew qamats
      {0x1F469, 0x200D, false},    // zero width joiner
      {0x200D, 0x1F4BB, false},
      {0x1F44D, 0x1F3FD, false},   // skin tone
      {0x1F4BB, U'a', true},
      {0x1100, 0x1161, false},     // Hangul leading and vowel jamo
  };
  for (const Case& c : cases)
    EXPECT_EQ(engine::MayCutBetween(c.prev, c.next), c.may_cut) << std::hex << uint32_t(c.prev) << " " << uint32_t(c.next);
}

}  // namespace
