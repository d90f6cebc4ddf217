#include "engine/text.h"

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/layout_fields.h"

namespace engine {

namespace {

TextAlign ParseAlign(const std::string& s, bool& ok) {
  static const char* kNames[] = {"upper_left", "upper_center", "upper_right",
                                 "middle_left", "middle_center", "middle_right",
                                 "lower_left", "lower_center", "lower_right"};
  for (int i = 0; i < 9; ++i)
    if (s == kNames[i]) return static_cast<TextAlign>(i);
  ok = false;
  return TextAlign::MiddleCenter;
}

}  // namespace

void Text::Configure(const LayoutFields& f) {
  text_ = f.String("text", text_);
  color = f.GetColor("color", color);
  font_size = f.Int("font_size", font_size);
  rich_text = f.Bool("rich_text", rich_text);
  wrap = f.Bool("wrap", wrap);
  ellipsis = f.Bool("ellipsis", ellipsis);
  receives_taps = f.Bool("receives_taps", receives_taps);
  if (f.Has("alignment")) {
    bool ok = true;
    alignment = ParseAlign(f.String("alignment"), ok);
    if (!ok) f.Error("alignment", "must be one of upper_left ... lower_right");
  }
}

std::vector<TextRun> Text::Runs() const { return ParseRichText(text_, font_size, color, rich_text); }
std::string Text::ShownText() const { return PlainText(text_, rich_text); }

float Text::PreferredWidth() const {
  return LayoutText(Runs(), Engine::Current().Measurer(), 0).width;
}

TextBlock Text::Layout() const { return Layout(Engine::Current().Measurer()); }

TextBlock Text::Layout(TextMeasurer& measurer) const {
  // Labels drawn over everything have no object: they neither wrap nor cut.
  std::vector<TextRun> runs = Runs();
  if (!ellipsis) return LayoutText(runs, measurer, wrap ? Rect().Size().x : 0);
  TextBlock block = LayoutText(runs, measurer, 0);
  if (const float width = Rect().Size().x; width > 0) EllipsizeLines(block, runs, measurer, width);
  return block;
}

float Text::PreferredHeight() const { return Layout().height; }

}  // namespace engine
