#include "net/wire/wire_json.h"

#include <charconv>
#include <cmath>

namespace quellor::wire {

namespace {

// Nesting depth of the text's arrays and objects, counted outside strings; stops
// counting once the limit is passed.
bool Nesting_Within(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > limit) return false;
        break;
      case ']':
      case '}': --depth; break;
      default: break;
    }
  }
  return true;
}

}  // namespace

std::optional<Json> Parse_Json(std::string_view text) {
  if (!Nesting_Within(text, kMax_Json_Depth)) return std::nullopt;
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string Dump_Json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Dump_Json(const Ordered_Json& value) {
  return value.dump(-1, ' ', false, Ordered_Json::error_handler_t::replace);
}

double Float_For_Json(float value) {
  if (!std::isfinite(value)) return value;
  char buffer[48];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  double shortest = value;
  std::from_chars(buffer, written.ptr, shortest);
  return shortest;
}

namespace detail {

bool Read_Float(const Json& json, float& value) {
  if (!json.is_number()) return false;
  const float v = static_cast<float>(json.get<double>());
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace detail

}  // namespace quellor::wire
