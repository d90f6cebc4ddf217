/*
 * Turns marked-up text into a flat list of runs, each with a single style. ParseRichText walks the
 * text once and tries ReadTag at each '<' it reaches; an accepted tag ends the current run and
 * changes the style of what follows, and anything else is copied as ordinary text. PlainText goes
 * through the same parser, so it drops exactly the tags that ParseRichText applies.
 */
#include "engine/rich_text.h"

#include <charconv>
#include <cstdlib>

#include "common/ascii_text.h"

namespace engine {
namespace {

struct Tag {
  enum Kind { Size, ColorTag, Bold, Italic } kind;
  bool closing = false;
  int size = 0;
  Color color;
  size_t length = 0;  // bytes of the tag text
};

// Reads the tag at text[0] == '<'; false when it is not one of ours.
bool ReadTag(std::string_view text, Tag& tag) {
  size_t end = text.find('>');
  if (end == std::string_view::npos) return false;
  std::string_view body = text.substr(1, end - 1);
  // Both brackets count: "<b>" has its '>' at 2 and a length of 3.
  tag.length = end + 1;
  tag.closing = !body.empty() && body[0] == '/';
  if (tag.closing) body.remove_prefix(1);
  std::string_view name = body.substr(0, body.find('='));
  std::string_view value = name.size() < body.size() ? body.substr(name.size() + 1) : "";
  if (name == "b" || name == "i") {
    if (!value.empty()) return false;
    tag.kind = name == "b" ? Tag::Bold : Tag::Italic;
    return true;
  }
  if (name == "size") {
    tag.kind = Tag::Size;
    if (tag.closing) return value.empty();
    auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), tag.size);
    // The whole value must be a number from 1 to 999; "12px" stops from_chars early and is
    // refused.
    return ec == std::errc() && ptr == value.data() + value.size() && tag.size > 0 &&
           tag.size < 1000;
  }
  if (name == "color") {
    tag.kind = Tag::ColorTag;
    if (tag.closing) return value.empty();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return ParseColor(value, tag.color);
  }
  return false;
}

}  // namespace

// Names match exactly, in lower case. out is written only on success.
bool ParseColor(std::string_view text, Color& out) {
  struct Named { std::string_view name; Color color; };
  static const Named kNames[] = {
      {"white", {1, 1, 1, 1}},  {"black", {0, 0, 0, 1}},  {"red", {1, 0, 0, 1}},
      {"green", {0, 0.5f, 0, 1}}, {"blue", {0, 0, 1, 1}},  {"yellow", {1, 0.92f, 0.016f, 1}},
      {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
      {"orange", {1, 0.65f, 0, 1}}, {"cyan", {0, 1, 1, 1}}, {"magenta", {1, 0, 1, 1}}};
  for (const auto& n : kNames)
    if (text == n.name) { out = n.color; return true; }
  if (text.empty() || text[0] != '#') return false;
  std::string_view hex = text.substr(1);
  int digits[8];
  // The cap of 8 keeps digits in bounds; longer strings are refused by the switch.
  for (size_t i = 0; i < hex.size() && i < 8; ++i)
    if ((digits[i] = quellor::HexValue(hex[i])) < 0) return false;
  auto pair = [&](int i) { return static_cast<float>(digits[i] * 16 + digits[i + 1]) / 255.0f; };
  switch (hex.size()) {
    // A single digit spans the full range: "#F80" gives 15/15, 8/15 and 0.
    case 3: out = {digits[0] / 15.0f, digits[1] / 15.0f, digits[2] / 15.0f, 1}; return true;
    case 6: out = {pair(0), pair(2), pair(4), 1}; return true;
    case 8: out = {pair(0), pair(2), pair(4), pair(6)}; return true;
    default: return false;
  }
}

std::vector<TextRun> ParseRichText(std::string_view text, int base_size, Color base_color,
                                   bool rich) {
  std::vector<TextRun> runs;
  TextRun current{{}, base_size, base_color};
  if (!rich) {
    current.text = std::string(text);
    // Plain mode gives one run even for an empty text, where rich mode gives none.
    runs.push_back(std::move(current));
    return runs;
  }
  // Size and colour keep stacks of the values to go back to, while bold and italic need only a
  // depth. The kinds are independent, so "<b><i>x</b></i>" closes both.
  std::vector<int> sizes;
  std::vector<Color> colors;
  int bold = 0, italic = 0;
  auto flush = [&] {
    if (!current.text.empty()) runs.push_back(current);
    current.text.clear();
  };
  for (size_t i = 0; i < text.size();) {
    Tag tag{};
    if (text[i] == '<' && ReadTag(text.substr(i), tag)) {
      bool applied = true;
      switch (tag.kind) {
        case Tag::Size:
          // A closing tag with nothing to close is not applied and stays in the text as written.
          if (tag.closing && sizes.empty()) { applied = false; break; }
          // Flushing before the style changes lets the text gathered so far keep its old style.
          flush();
          if (tag.closing) { current.size = sizes.back(); sizes.pop_back(); }
          else { sizes.push_back(current.size); current.size = tag.size; }
          break;
        case Tag::ColorTag:
          if (tag.closing && colors.empty()) { applied = false; break; }
          flush();
          if (tag.closing) { current.color = colors.back(); colors.pop_back(); }
          else { colors.push_back(current.color); current.color = tag.color; }
          break;
        case Tag::Bold:
        case Tag::Italic: {
          int& depth = tag.kind == Tag::Bold ? bold : italic;
          if (tag.closing && depth == 0) { applied = false; break; }
          flush();
          // In "<b><b>x</b>y</b>" the depth goes 1, 2, 1, 0, so y is still bold.
          depth += tag.closing ? -1 : 1;
          current.bold = bold > 0;
          current.italic = italic > 0;
          break;
        }
      }
      if (applied) { i += tag.length; continue; }
    }
    current.text += text[i++];
  }
  flush();
  return runs;
}

std::string PlainText(std::string_view text, bool rich) {
  std::string out;
  // Size and colour do not matter here, as only the text of each run is used.
  for (const auto& run : ParseRichText(text, 1, Color{}, rich)) out += run.text;
  return out;
}

}  // namespace engine
