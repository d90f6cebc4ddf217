#pragma once
// Texts that do not fit their boxes: wider than the box, or, wrapped, taller, or with a
// word wider than the box.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/text.h"

// A wrapped line never breaks inside a word; a word wider than the box overflows it.
// (Blanks at the end of a line may hang past the edge: they show nothing.)
inline bool Longest_Word_Fits(const engine::Text& text, float width) {
  const auto runs = text.Runs();
  for (const auto& line : text.Layout().lines) {
    if (line.pieces.empty()) continue;
    const auto& last = line.pieces.back();
    std::string shown = last.text;
    while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\t')) shown.pop_back();
    const float right = last.x + engine::Engine::Current().Measurer().Advance(shown, runs[last.run].size);
    if (right > width + 0.5f) return false;
  }
  return true;
}

inline bool Text_Fits(const engine::Text& text) {
  const engine::Vec2 box = text.Object().Rect().Size();
  return text.wrap ? text.PreferredHeight() <= box.y + 0.5f && Longest_Word_Fits(text, box.x)
                   : text.PreferredWidth() <= box.x + 0.5f;
}

// The texts shown under root that do not fit their boxes, one line each.
inline std::vector<std::string> Overflowing_Texts(const engine::GameObject& root, const std::string& screen) {
  std::vector<std::string> bad;
  for (engine::Text* text : root.GetComponentsInChildren<engine::Text>()) {
    if (!text->Object().ActiveInScene() || text->ShownText().empty() || Text_Fits(*text)) continue;
    const engine::Vec2 box = text->Object().Rect().Size();
    bad.push_back(screen + ": " + text->Object().Name() + " \"" + text->ShownText() + "\" " +
                  std::to_string(static_cast<int>(text->PreferredWidth())) + "x" +
                  std::to_string(static_cast<int>(text->PreferredHeight())) + " in " +
                  std::to_string(static_cast<int>(box.x)) + "x" + std::to_string(static_cast<int>(box.y)));
  }
  return bad;
}

// How much of the asked text size the labels shown under root reach: the median over
// them of the drawn font size over the size asked (the layout's size times the text
// scale). 1 when every label takes the whole scale; a box too tight pulls it down.
inline float Median_Text_Size_Share(const engine::GameObject& root) {
  const float scale = engine::Engine::Current().TextScale();
  std::vector<float> shares;
  for (engine::Text* text : root.GetComponentsInChildren<engine::Text>()) {
    if (!text->Object().ActiveInScene() || text->ShownText().empty()) continue;
    const float asked = std::round(static_cast<float>(text->font_size) * scale);
    shares.push_back(static_cast<float>(text->ShownFontSize()) / asked);
  }
  if (shares.empty()) return 1;
  std::sort(shares.begin(), shares.end());
  return shares[shares.size() / 2];
}
