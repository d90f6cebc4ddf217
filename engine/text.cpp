#include "engine/text.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/layout_fields.h"

namespace engine {

namespace {

// The names stand in the order of TextAlign, since the index found is cast to it. ok is only ever
// cleared, so the caller must set it to true first.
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

std::vector<TextRun> Text::RunsAt(int size) const {
  std::vector<TextRun> runs = ParseRichText(text_, font_size, color, rich_text);
  // Sized runs grow with the rest of the label, or a larger text size would pass them by.
  if (size != font_size && font_size > 0) {
    for (TextRun& run : runs)
      run.size = std::max(1, static_cast<int>(std::lround(static_cast<float>(run.size) * size / font_size)));
  }
  return runs;
}
std::vector<TextRun> Text::Runs() const { return RunsAt(ShownFontSize()); }

bool Text::FitsAt(int size, TextMeasurer& measurer) const {
  const Vec2 box = Rect().Size();
  const std::vector<TextRun> runs = RunsAt(size);
  const TextBlock line = LayoutText(runs, measurer, 0);
  // One line per line break: as wide as the box allows, and no taller than it.
  if (!wrap || ellipsis) return line.width <= box.x + 0.5f && line.height <= box.y + 0.5f;
  // Wrapped: no line taller than the box holds, and no single word wider than it.
  if (LayoutText(runs, measurer, box.x).height > box.y + 0.5f) return false;
  for (const TextLine& l : LayoutText(runs, measurer, 1).lines) {
    if (l.width > box.x + 0.5f) return false;
  }
  return true;
}

int Text::ShownFontSize() const {
  Engine* engine = Engine::CurrentOrNull();
  const float scale = engine ? engine->TextScale() : 1;
  if (scale <= 1 || text_.empty()) return font_size;
  const Vec2 box = Rect().Size();
  if (fit_.text == text_ && fit_.font_size == font_size && fit_.scale == scale && fit_.box == box) return fit_.shown;
  int size = static_cast<int>(std::lround(static_cast<float>(font_size) * scale));
  // Labels without a box of their own (drawn over everything) take the whole scale.
  if (box.x > 0 && box.y > 0) {
    while (size > font_size && !FitsAt(size, engine->Measurer())) size -= 1;
  }
  fit_ = {text_, font_size, scale, box, size};
  return size;
}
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
