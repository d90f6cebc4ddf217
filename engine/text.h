#pragma once
// A UI text label. Rich text tags (rich_text.h) are read unless rich_text is off,
// which labels showing data from players must do. Preferred sizes are measured with
// the engine's text measurer (the real fonts in the null and SDL backends).

#include <string>

#include "engine/component.h"
#include "engine/geometry.h"
#include "engine/text_layout.h"

namespace engine {

enum class TextAlign {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

class Text : public Component {
 public:
  Color color;
  int font_size = 24;
  TextAlign alignment = TextAlign::MiddleCenter;
  bool rich_text = true;
  bool wrap = true;  // wrap at the rectangle's width
  // One line per line break, each cut to the rectangle's width and ended with "…"
  // when it is wider (wrap is then not used): names and other data from players.
  bool ellipsis = false;
  bool receives_taps = false;
  // Moves the drawn text sideways (units): an input field scrolls its content with it.
  float offset_x = 0;
  bool clip = false;  // drawn only inside its own rectangle

  const std::string& GetText() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  // What is shown, tags removed.
  std::string ShownText() const;

  // Width of the widest line without wrapping.
  float PreferredWidth() const;
  // Height of all lines, wrapped at the rectangle's width when wrap is on.
  float PreferredHeight() const;
  // Lines for drawing, wrapped as for PreferredHeight (or cut, with ellipsis).
  TextBlock Layout() const;
  TextBlock Layout(TextMeasurer& measurer) const;
  std::vector<TextRun> Runs() const;

  bool ReceivesTaps() const override { return receives_taps; }
  void Configure(const LayoutFields& fields) override;

 private:
  std::string text_;
};

}  // namespace engine
