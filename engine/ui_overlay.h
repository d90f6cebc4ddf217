#pragma once
// Immediate-mode drawing for the UI pass: behaviours call DrawLabel from OnUiPass; the
// labels of one pass are drawn over everything by the backend and then dropped.
// Coordinates are screen pixels from the top-left corner.

#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/text.h"

namespace engine {

struct OverlayLabel {
  float x = 0, y = 0, width = 0, height = 0;  // pixels, origin top-left
  std::string text;                           // plain text
  int font_size = 12;                         // pixels
  Color color;
  TextAlign alignment = TextAlign::UpperLeft;
};

class UiOverlay {
 public:
  void DrawLabel(OverlayLabel label) { labels_.push_back(std::move(label)); }
  const std::vector<OverlayLabel>& Labels() const { return labels_; }
  void Clear() { labels_.clear(); }

 private:
  std::vector<OverlayLabel> labels_;
};

}  // namespace engine
