#pragma once
// Players' names in many scripts, and what a drawing of one must show: every character
// from a face that has it, right-to-left words in their visual order, a name too long
// for its box cut with an ellipsis at its end (the left for a right-to-left name).
// The runs checked are the measurer's shaped runs or the runs a label was drawn with.

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/text_utf8.h"
#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/picture.h"
#include "engine/sdl/ttf_text_measurer.h"

struct TScript_Name {
  const char* script;
  const char* name;
  // Stretches of the name from left to right as drawn, each within one run, and
  // whether that run goes right to left.
  struct Stretch {
    const char* text;
    bool rtl;
  };
  std::vector<Stretch> visual;
};

inline const std::vector<TScript_Name>& Script_Names() {
  static const std::vector<TScript_Name> names = {
      {"Latin with diacritics", "Zoë Ångström", {{"Zoë Ångström", false}}},
      {"Greek", "Νίκη Αλεξίου", {{"Νίκη Αλεξίου", false}}},
      {"Cyrillic", "Иван Орлов", {{"Иван Орлов", false}}},
      {"Arabic", "محمد علي", {{"محمد علي", true}}},
      {"Hebrew", "דוד כהן", {{"דוד כהן", true}}},
      {"Devanagari", "अर्जुन शर्मा", {{"अर्जुन शर्मा", false}}},
      {"Thai", "สมชาย ใจดี", {{"สมชาย ใจดี", false}}},
      {"Korean", "김민준", {{"김민준", false}}},
      {"Japanese", "山田さくら", {{"山田さくら", false}}},
      {"Simplified Chinese", "张晓明", {{"张晓明", false}}},
      {"Traditional Chinese", "陳美麗", {{"陳美麗", false}}},
      {"emoji", "Mia 🦊✨", {{"Mia", false}, {"🦊✨", false}}},
      {"emoji sequences", "👩‍💻🇯🇵", {{"👩‍💻🇯🇵", false}}},
      {"left to right, then Arabic", "Ali علي", {{"Ali", false}, {"علي", true}}},
      {"Hebrew, then left to right", "דנה Dana", {{"Dana", false}, {"דנה", true}}},
      {"Arabic with digits", "علي 42", {{"42", false}, {"علي", true}}},
  };
  return names;
}

// Names longer than any name box, each with where its ellipsis must be drawn.
struct TLong_Name {
  const char* name;
  bool ellipsis_left;  // right to left: the end is on the left
};

inline const std::vector<TLong_Name>& Long_Names() {
  static const std::vector<TLong_Name> names = {
      {"Bartholomew Featherstone", false},
      {"अर्जुनकुमार शर्मा वर्मा सिंह", false},
      {"عبد الرحمن بن عبد العزيز", true},
  };
  return names;
}

inline constexpr const char* kEllipsis = "\u2026";

// Every character of the runs that its run's face lacks (invisible ones aside), as
// "U+XXXX in <run>".
template <class Run>
std::vector<std::string> Missing_Glyphs(const std::vector<Run>& runs) {
  std::vector<std::string> missing;
  for (const Run& run : runs) {
    for (size_t i = 0; i < run.text.size();) {
      size_t len = 1;
      const char32_t c = quellor::utf8::Decode(run.text, i, len);
      i += len;
      if (engine::sdl::IsZeroWidth(c)) continue;
      if (!run.font || !TTF_GlyphIsProvided32(run.font, c)) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        missing.push_back(std::string(code) + " in \"" + run.text + "\"");
      }
    }
  }
  return missing;
}

// Empty when the runs, left to right, hold the name's stretches in order with their
// directions; else what differs.
template <class Run>
std::string Order_Fault(const std::vector<Run>& runs, const TScript_Name& name) {
  size_t at = 0;
  for (const auto& stretch : name.visual) {
    while (at < runs.size() && runs[at].text.find(stretch.text) == std::string::npos) ++at;
    if (at == runs.size()) return std::string("\"") + stretch.text + "\" is not drawn after the stretches before it";
    if (runs[at].rtl != stretch.rtl)
      return std::string("\"") + stretch.text + "\" runs " + (runs[at].rtl ? "right to left" : "left to right");
    ++at;
  }
  return {};
}

// Empty when an ellipsis ends the drawn name on the side its direction ends; else what
// differs.
template <class Run>
std::string Ellipsis_Fault(const std::vector<Run>& runs, bool ellipsis_left) {
  if (runs.empty()) return "nothing drawn";
  size_t found = runs.size();
  for (size_t i = 0; i < runs.size(); ++i)
    if (runs[i].text.find(kEllipsis) != std::string::npos) found = i;
  if (found == runs.size()) return "no ellipsis";
  const size_t end = ellipsis_left ? 0 : runs.size() - 1;
  if (found != end) return "the ellipsis is not the " + std::string(ellipsis_left ? "leftmost" : "rightmost") + " run";
  const std::string& text = runs[found].text;
  const std::string_view e(kEllipsis);
  if (text.size() < e.size() || text.compare(text.size() - e.size(), e.size(), e) != 0)
    return "the ellipsis does not end its run";
  return {};
}

// The shaped runs as the checks above read them.
struct TShaped_View {
  std::string text;
  TTF_Font* font;
  bool rtl;
};

inline std::vector<TShaped_View> View_Of(const std::vector<engine::sdl::ShapedRun>& runs) {
  std::vector<TShaped_View> out;
  for (const auto& r : runs) out.push_back({r.text, r.face.font, r.rtl});
  return out;
}

// Parts of several screenshots stacked top to bottom: every name in one picture.
class TContact_Sheet {
 public:
  // The part of the shot under the canvas rectangle.
  void Add(const engine::Picture& shot, const engine::Engine& e, const engine::Bounds& canvas) {
    const engine::Vec2 a = e.CanvasToScreen({canvas.min.x, canvas.max.y});
    const engine::Vec2 b = e.CanvasToScreen({canvas.max.x, canvas.min.y});
    const int x0 = std::clamp(static_cast<int>(a.x), 0, shot.Width()), x1 = std::clamp(static_cast<int>(b.x), 0, shot.Width());
    const int y0 = std::clamp(static_cast<int>(a.y), 0, shot.Height()), y1 = std::clamp(static_cast<int>(b.y), 0, shot.Height());
    if (x1 <= x0 || y1 <= y0) return;
    engine::Picture part(x1 - x0, y1 - y0);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) part.SetPixel(x - x0, y - y0, shot.Pixel(x, y));
    parts_.push_back(std::move(part));
  }
  engine::Picture Sheet() const {
    int w = 0, h = 0;
    for (const auto& p : parts_) w = std::max(w, p.Width()), h += p.Height() + 2;
    engine::Picture sheet(std::max(w, 1), std::max(h, 1));
    int top = 0;
    for (const auto& p : parts_) {
      for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x) sheet.SetPixel(x, top + y, p.Pixel(x, y));
      top += p.Height() + 2;
    }
    return sheet;
  }
  size_t Parts() const { return parts_.size(); }

 private:
  std::vector<engine::Picture> parts_;
};

// Every name of both tables, the long ones last.
inline std::vector<std::string> All_Test_Names() {
  std::vector<std::string> all;
  for (const auto& n : Script_Names()) all.push_back(n.name);
  for (const auto& n : Long_Names()) all.push_back(n.name);
  return all;
}

// The faults of one drawn name (entry i of All_Test_Names()), one line each.
template <class Run>
std::vector<std::string> Name_Faults(const std::vector<Run>& runs, size_t i) {
  std::vector<std::string> faults = Missing_Glyphs(runs);
  const auto& names = Script_Names();
  const std::string fault = i < names.size() ? Order_Fault(runs, names[i])
                                             : Ellipsis_Fault(runs, Long_Names()[i - names.size()].ellipsis_left);
  if (!fault.empty()) faults.push_back(fault);
  return faults;
}
