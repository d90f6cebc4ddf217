#pragma once
// Readable by everyone, measured on the SDL backend's own pictures: each drawn twice,
// with and without the thing measured, so that the changed pixels are exactly its own
// and the picture without it is what surrounds it. Contrast is WCAG's: (L1 + 0.05) /
// (L2 + 0.05) of the relative luminances.

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/button.h"
#include "engine/game_object.h"
#include "engine/group_alpha.h"
#include "engine/image.h"
#include "engine/picture.h"
#include "engine/scroll_view.h"
#include "engine/text.h"

namespace quellor::test {

// One frame drawn and read back.
using TShot = std::function<engine::Picture()>;

inline double Channel(float c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
inline double Luminance(engine::Color c) {
  return 0.2126 * Channel(c.r) + 0.7152 * Channel(c.g) + 0.0722 * Channel(c.b);
}
inline double Contrast(engine::Color a, engine::Color b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Per changed pixel, its contrast with what is under it, highest first.
inline std::vector<double> Changed(const engine::Picture& with, const engine::Picture& without) {
  std::vector<double> out;
  for (int y = 0; y < with.Height(); ++y)
    for (int x = 0; x < with.Width(); ++x) {
      const engine::Color a = with.Pixel(x, y), b = without.Pixel(x, y);
      if (std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 0.02f) out.push_back(Contrast(a, b));
    }
  std::sort(out.rbegin(), out.rend());
  return out;
}

// The contrast of each pixel something changes, drawn with its colour's alpha as it is
// and at 0 (then put back).
inline std::vector<double> Changed_By(float& alpha, const TShot& shot) {
  const engine::Picture with = shot();
  const float kept = alpha;
  alpha = 0;
  const engine::Picture without = shot();
  alpha = kept;
  return Changed(with, without);
}

// The glyphs' contrast: that of the text's changed pixels a twentieth from the top (the
// glyph cores; the rest is anti-aliased rims); 0 when nothing of it is drawn.
inline double Text_Contrast(engine::Text& text, const TShot& shot) {
  const auto changed = Changed_By(text.color.a, shot);
  return changed.size() < 8 ? 0 : changed[changed.size() / 20];
}

// Seen at all: not scrolled out of a list, not faded out.
inline bool Seen(const engine::GameObject& o) {
  if (engine::GroupAlpha::EffectiveAlpha(o) < 0.01f) return false;
  const engine::Bounds b = o.Rect().WorldRect();
  for (const engine::GameObject* p = o.Parent(); p; p = p->Parent()) {
    if (!p->GetComponent<engine::ScrollView>()) continue;
    const engine::Bounds v = p->Rect().WorldRect();
    if (b.min.y < v.min.y - 1 || b.max.y > v.max.y + 1) return false;  // cut by the list
  }
  return true;
}

// Every text shown under front that is too faint: small ones (under 30 units) and those
// of a disabled button under 4.5:1, large ones under 3:1.
inline std::vector<std::string> Faint_Texts(engine::GameObject& front, const TShot& shot) {
  std::vector<std::string> faint;
  for (engine::Text* text : front.GetComponentsInChildren<engine::Text>()) {
    if (!text->Object().ActiveInScene() || text->ShownText().empty() || !Seen(text->Object())) continue;
    const engine::Button* button = nullptr;
    for (engine::GameObject* o = &text->Object(); o && !button; o = o->Parent()) button = o->GetComponent<engine::Button>();
    const bool disabled = button && !button->Interactable();
    const double need = disabled || text->font_size < 30 ? 4.5 : 3.0;
    const double got = Text_Contrast(*text, shot);
    if (got < need) {
      faint.push_back(text->Object().Name() + " \"" + text->ShownText() + "\"" + (disabled ? " (disabled)" : "") +
                      ": " + std::to_string(got) + " < " + std::to_string(need));
    }
  }
  return faint;
}

// Of the pixels the mark changes, how many stand out by 3:1 or more from what they
// cover, and how many there are.
struct TMark_Contrast {
  long strong = 0, drawn = 0;
};
inline TMark_Contrast Mark_Contrast(engine::Image& mark, const TShot& shot) {
  const auto changed = Changed_By(mark.color.a, shot);
  TMark_Contrast c;
  c.drawn = static_cast<long>(changed.size());
  c.strong = std::count_if(changed.begin(), changed.end(), [](double v) { return v >= 3; });
  return c;
}

}  // namespace quellor::test
