// Editing in a text field with synthetic keys, text, compositions and the clipboard,
// on the sample scene (a 12-character name field and a masked digits field).

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "common/text_utf8.h"
#include "engine/input_field.h"
#include "engine/text.h"
#include "test_assets.h"

namespace {

using engine::EditCommand;
using engine::InputField;
using engine::Key;

struct K { Key key; bool shift = false; };
struct T { std::string text; };
struct C { EditCommand command; };
struct Compose { std::string text; int cursor; };
using Step = std::variant<K, T, C, Compose>;

struct Case {
  const char* what;
  const char* field;
  std::string start, clipboard;
  std::vector<Step> steps;
  std::string text, shown, selected, clipboard_after;
  size_t caret;
};

class TextField : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(h.LoadScene("Engine_Sample")); h.Step(); }
  InputField& Field(std::string_view name) { return *h.FindAny(name)->GetComponent<InputField>(); }
  void Run(const Step& s) {
    engine::InputState& in = h.GetEngine().Input();
    if (auto* k = std::get_if<K>(&s)) in.QueueKeyDown(k->key, k->shift), in.QueueKeyUp(k->key);
    else if (auto* t = std::get_if<T>(&s)) in.QueueText(t->text);
    else if (auto* c = std::get_if<C>(&s)) in.QueueEditCommand(c->command);
    else if (auto* p = std::get_if<Compose>(&s)) in.QueueComposition(p->text, p->cursor);
    h.Step();
  }
  engine::Harness h{TestAssetsOptions()};
};

TEST_F(TextField, EditsByKeysTextCompositionAndClipboard) {
  const K left{Key::Left}, right{Key::Right}, sleft{Key::Left, true}, sright{Key::Right, true};
  const K home{Key::Home}, end{Key::End}, back{Key::Backspace}, del{Key::Delete};
  const std::vector<Case> cases = {
      {"insert between", "Name_Input", "abc", "", {left, left, T{"X"}}, "aXbc", "aXbc", "", "", 2},
      {"delete at the start", "Name_Input", "abc", "", {home, del}, "bc", "bc", "", "", 0},
      {"backspace at the end", "Name_Input", "abc", "", {end, back}, "ab", "ab", "", "", 2},
      {"moves over whole code points", "Name_Input", "h\u00e9llo", "", {home, right, right, back},
       "hllo", "hllo", "", "", 1},
      {"typing replaces the selection", "Name_Input", "abcdef", "", {home, sright, sright, sright, T{"Z"}},
       "Zdef", "Zdef", "", "", 1},
      {"left collapses a selection to its start", "Name_Input", "abc", "", {sleft, sleft, left},
       "abc", "abc", "", "", 1},
      {"select all, copy, paste at the end", "Name_Input", "abc", "", {C{EditCommand::SelectAll},
       C{EditCommand::Copy}, end, C{EditCommand::Paste}}, "abcabc", "abcabc", "", "abc", 6},
      {"cut", "Name_Input", "abcdef", "", {home, sright, sright, C{EditCommand::Cut}}, "cdef", "cdef", "",
       "ab", 0},
      {"paste stops at the length limit", "Name_Input", "ab", "0123456789ABCDEF",
       {C{EditCommand::Paste}}, "ab0123456789", "ab0123456789", "", "0123456789ABCDEF", 12},
      {"paste drops line breaks and tabs", "Name_Input", "", "x\ny\tz", {C{EditCommand::Paste}}, "xyz",
       "xyz", "", "x\ny\tz", 3},
      {"a refused paste keeps the selection", "Pin_Input", "12", "ab", {C{EditCommand::SelectAll},
       C{EditCommand::Paste}}, "12", "**", "12", "ab", 2},
      {"composition shows at the caret, commits as text", "Name_Input", "ab", "",
       {left, Compose{"\u306b\u307b", 2}}, "ab", "a\u306b\u307bb", "", "", 1},
      {"committed composition", "Name_Input", "ab", "", {Compose{"\u306b", 1}, T{"\u65e5\u672c"}},
       "ab\u65e5\u672c", "ab\u65e5\u672c", "", "", 4},
      {"a composition is filtered as typing is", "Pin_Input", "1", "", {Compose{"a2b", 3}}, "1", "**", "",
       "", 1},
      {"a masked field's content is never copied", "Pin_Input", "1234", "kept",
       {C{EditCommand::SelectAll}, C{EditCommand::Copy}, C{EditCommand::Cut}}, "1234", "****", "1234",
       "kept", 4},
      {"pasted digits into a digits field", "Pin_Input", "", "12a34", {C{EditCommand::Paste}}, "1234",
       "****", "", "12a34", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputField& field = Field(c.field);
    field.SetText(c.start);
    h.GetEngine().SystemClipboard().SetText(c.clipboard);
    ASSERT_TRUE(h.Tap(c.field));
    ASSERT_TRUE(field.IsFocused());
    size_t end = quellor::utf8::Length(c.start);
    field.Select(end, end);
    for (const Step& s : c.steps) Run(s);
    EXPECT_EQ(field.GetText(), c.text);
    EXPECT_EQ(field.ShownText(), c.shown);
    EXPECT_EQ(field.SelectedText(), c.selected);
    EXPECT_EQ(field.Caret(), c.caret);
    EXPECT_EQ(h.GetEngine().SystemClipboard().GetText(), c.clipboard_after);
    field.EndEdit();
    h.Step();
    EXPECT_TRUE(field.Composition().empty());
  }
}

TEST_F(TextField, KeysItUsesAreNobodyElsesAndTabEnterMoveOn) {
  InputField& name = Field("Name_Input");
  InputField& pin = Field("Pin_Input");
  int submits = 0, ends = 0;
  name.OnSubmit().Add([&](const std::string&) { ++submits; });
  name.OnEndEdit().Add([&](const std::string&) { ++ends; });
  name.SetText("abc");
  ASSERT_TRUE(h.Tap("Name_Input"));
  engine::InputState& in = h.GetEngine().Input();
  // A letter the player types into the field is not also a shortcut for the screen.
  in.QueueKeyDown(Key::H);
  h.Step();
  EXPECT_FALSE(in.KeyDown(Key::H));
  in.QueueKeyUp(Key::H);
  in.QueueKeyDown(Key::Escape);
  h.Step();
  EXPECT_TRUE(in.KeyDown(Key::Escape));  // the back key stays the window's
  in.QueueKeyUp(Key::Escape);
  h.Step();

  h.PressKey(Key::Tab);
  EXPECT_TRUE(pin.IsFocused());
  EXPECT_EQ(ends, 1);
  h.PressKey(Key::Tab, true);
  EXPECT_TRUE(name.IsFocused());
  EXPECT_EQ(name.SelectedText(), "abc");  // a field reached by Tab starts all selected
  h.PressKey(Key::Enter);
  EXPECT_FALSE(name.IsFocused());
  EXPECT_EQ(submits, 1);
  EXPECT_EQ(ends, 2);
}

TEST_F(TextField, ALongTextScrollsToKeepTheCaretInsideTheField) {
  InputField& name = Field("Name_Input");
  name.character_limit = 0;
  ASSERT_TRUE(h.Type("Name_Input", std::string(60, 'W'), false));
  engine::Bounds field = name.Object().Rect().WorldRect();
  engine::GameObject* caret = h.FindAny("Input_Caret");
  ASSERT_NE(caret, nullptr);
  EXPECT_GT(name.Scroll(), 0);
  auto inside = [&] {
    engine::Bounds c = caret->Rect().WorldRect();
    return c.min.x >= field.min.x && c.max.x <= field.max.x;
  };
  EXPECT_TRUE(inside());
  const engine::Text& label = *h.FindAny("Text")->GetComponent<engine::Text>();
  EXPECT_FALSE(label.wrap);  // one line, never wrapped out of its box
  h.PressKey(Key::Home);
  EXPECT_EQ(name.Scroll(), 0);
  EXPECT_TRUE(inside());
  EXPECT_NEAR(caret->Rect().WorldRect().min.x, label.Rect().WorldRect().min.x, 1.0f);

  // At rest the field shows the start of the text, cut with an ellipsis.
  h.PressKey(Key::End);
  ASSERT_GT(name.Scroll(), 0);
  name.EndEdit();
  h.Step();
  EXPECT_EQ(name.Scroll(), 0);
  engine::TextBlock block = label.Layout();
  ASSERT_EQ(block.lines.size(), 1u);
  std::string drawn;
  for (const auto& piece : block.lines[0].pieces) drawn += piece.text;
  EXPECT_EQ(drawn.rfind("WW", 0), 0u) << drawn;
  EXPECT_NE(drawn.find("\u2026"), std::string::npos) << drawn;
  EXPECT_LE(block.width, label.Rect().WorldRect().Width() + 0.5f);
}

TEST_F(TextField, APressPlacesTheCaretAndASidewaysDragSelects) {
  InputField& name = Field("Name_Input");
  name.SetText("abcdef");
  h.Step();
  const engine::Text& label = *h.FindAny("Text")->GetComponent<engine::Text>();
  float width = h.GetEngine().Measurer().Advance("abcdef", label.font_size);
  float centre = (label.Rect().WorldRect().min.x + label.Rect().WorldRect().max.x) / 2;
  float y = (label.Rect().WorldRect().min.y + label.Rect().WorldRect().max.y) / 2;
  float left = centre - width / 2;  // the sample's text is centred
  h.TapAt({left - 30, y});
  EXPECT_TRUE(name.IsFocused());
  EXPECT_EQ(name.Caret(), 0u);
  h.TapAt({left + width + 30, y});
  EXPECT_EQ(name.Caret(), 6u);
  float step = width / 6;
  h.TapAt({left + step * 3, y});
  EXPECT_EQ(name.Caret(), 3u);

  engine::InputState& in = h.GetEngine().Input();
  in.QueuePointerDown({left + step * 1, y});
  h.Step();
  for (int i = 1; i <= 4; ++i) {
    in.QueuePointerMove({left + step * (1 + i), y});
    h.Step();
  }
  in.QueuePointerUp({left + step * 5, y});
  h.Step();
  EXPECT_EQ(name.SelectedText(), "bcde");
  EXPECT_TRUE(h.IsActive("Input_Selection"));
  EXPECT_FALSE(name.CaretShown());  // the selection stands for the caret
}

TEST_F(TextField, TheCaretBlinksAndTheFocusMarkShowsWhileEditing) {
  InputField& name = Field("Name_Input");
  EXPECT_FALSE(h.IsActive("Input_Focus"));
  ASSERT_TRUE(h.Tap("Name_Input"));
  EXPECT_TRUE(h.IsActive("Input_Focus"));
  int shown = 0, hidden = 0;
  for (int i = 0; i < 60; ++i) {  // two seconds at 30 frames a second
    h.Step();
    (name.CaretShown() ? shown : hidden) += 1;
    EXPECT_EQ(h.IsActive("Input_Caret"), name.CaretShown());
  }
  EXPECT_GT(shown, 20);
  EXPECT_GT(hidden, 20);
  name.EndEdit();
  h.Step();
  EXPECT_FALSE(h.IsActive("Input_Focus"));
  EXPECT_FALSE(h.IsActive("Input_Caret"));
}

}  // namespace

// In a right-to-left name the caret and the selection follow where the letters are
// drawn, not how wide a prefix is.
TEST_F(TextField, InRightToLeftNamesTheCaretStandsAtTheDrawnLetter) {
  struct Case {
    const char* what;
    std::string text;
    // Per step of the caret from one code point to the next: '+' moves it right on
    // the screen, '-' left.
    std::string steps;
  };
  const std::vector<Case> cases = {
      {"Latin", "abcd", "++++"},
      {"Hebrew", "\u05e9\u05dc\u05d5\u05dd", "----"},
      // No lam-alef: that pair is one ligature, with no caret stop of its own inside.
      {"Arabic", "\u0633\u0645\u064a\u0631", "----"},
      // "abc " then the Hebrew word drawn reversed: its first letter is the rightmost.
      {"Latin then Hebrew", "abc \u05e9\u05dc\u05d5\u05dd", "++++----"},
  };
  InputField& name = Field("Name_Input");
  name.character_limit = 0;
  engine::GameObject* caret = h.FindAny("Input_Caret");
  ASSERT_NE(caret, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    name.SetText(c.text);
    name.Focus();
    h.Step();
    std::vector<float> xs;
    for (size_t i = 0; i <= c.steps.size(); ++i) {
      name.Select(i, i);
      h.Step();
      xs.push_back(caret->Rect().WorldRect().min.x);
    }
    for (size_t i = 0; i < c.steps.size(); ++i) {
      if (c.steps[i] == '+') EXPECT_GT(xs[i + 1], xs[i] + 1) << "step " << i;
      else EXPECT_LT(xs[i + 1], xs[i] - 1) << "step " << i;
    }
    name.EndEdit();
    h.Step();
  }
}

TEST_F(TextField, APressInAHebrewNamePlacesTheCaretAtTheLetterUnderIt) {
  InputField& name = Field("Name_Input");
  const std::string hebrew = "\u05e9\u05dc\u05d5\u05dd";  // drawn right to left
  name.SetText(hebrew);
  h.Step();
  const engine::Text& label = *h.FindAny("Text")->GetComponent<engine::Text>();
  const engine::Bounds box = label.Rect().WorldRect();
  const float width = h.GetEngine().Measurer().Advance(hebrew, label.ShownFontSize());
  const float centre = (box.min.x + box.max.x) / 2, y = (box.min.y + box.max.y) / 2;
  h.TapAt({centre + width / 2 + 20, y});  // right of the word: before its first letter
  EXPECT_EQ(name.Caret(), 0u);
  h.TapAt({centre - width / 2 - 20, y});  // left of it: after its last letter
  EXPECT_EQ(name.Caret(), 4u);

  // Dragging from the right edge leftwards selects from the first letter on.
  engine::InputState& in = h.GetEngine().Input();
  in.QueuePointerDown({centre + width / 2 + 20, y});
  h.Step();
  for (float x : {centre + width / 4, centre, centre - width / 8}) {
    in.QueuePointerMove({x, y});
    h.Step();
  }
  in.QueuePointerUp({centre - width / 8, y});
  h.Step();
  EXPECT_EQ(name.SelectedText(), "\u05e9\u05dc");
}

TEST_F(TextField, ASelectionAcrossAChangeOfDirectionIsDrawnWhereItsLettersAre) {
  InputField& name = Field("Name_Input");
  name.character_limit = 0;
  // Drawn "abc " then the Hebrew word reversed: "c" and the Hebrew first letter sit at
  // either end of the Hebrew word, so the selection of "c ש" is two stretches.
  name.SetText("abc \u05e9\u05dc\u05d5\u05dd");
  name.Focus();
  name.Select(2, 5);
  h.Step();
  auto drawn_stretches = [&] {
    std::vector<engine::Bounds> out;
    for (size_t i = 0; i < name.Object().ChildCount(); ++i) {
      engine::GameObject& o = *name.Object().Child(i);
      if (o.Name() == "Input_Selection" && o.ActiveInScene()) out.push_back(o.Rect().WorldRect());
    }
    return out;
  };
  std::vector<engine::Bounds> drawn = drawn_stretches();
  ASSERT_EQ(drawn.size(), 2u);
  std::sort(drawn.begin(), drawn.end(), [](auto& a, auto& b) { return a.min.x < b.min.x; });
  EXPECT_LT(drawn[0].max.x + 1, drawn[1].min.x);  // apart, with the rest of the word between
  // A selection within one direction is one stretch.
  name.Select(4, 8);
  h.Step();
  EXPECT_EQ(drawn_stretches().size(), 1u);
}
