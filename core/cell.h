#pragma once
// A cell of the board: x counts columns from 0 at the left, y rows from 0 at the top.

#include <compare>
#include <string>

struct TCell {
  int x = 0;
  int y = 0;

  friend constexpr auto operator<=>(const TCell&, const TCell&) = default;
  // "(3, 4)", the form the diagnostics use.
  std::string ToString() const {
    std::string text = "(";
    text += std::to_string(x);
    text += ", ";
    text += std::to_string(y);
    text += ')';
    return text;
  }
};
