#include "net/wire/wire_json.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>

#include "common/float_chars.h"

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

// Length of the well-formed UTF-8 sequence starting at text[i] (a byte of 0x80 or
// more), or 0: no overlong forms, no surrogates, nothing past U+10FFFF.
size_t Utf8_Sequence(std::string_view text, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = at(i);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  return length;
}

}  // namespace

void Append_Json_String(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const size_t start = out.size();
  out.push_back('"');
  for (size_t i = 0; i < text.size();) {
    size_t plain = i;  // a run that goes out as it stands
    while (plain < text.size()) {
      const unsigned char p = static_cast<unsigned char>(text[plain]);
      if (p < 0x20 || p >= 0x80 || p == '"' || p == '\\') break;
      ++plain;
    }
    out.append(text.substr(i, plain - i));
    i = plain;
    if (i == text.size()) break;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t length = Utf8_Sequence(text, i);
      if (length == 0) {
        // Invalid UTF-8 is rare; the library's own replacement rule writes it.
        out.resize(start);
        out.append(Dump_Json(Json(std::string(text))));
        return;
      }
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default:  // the other control characters
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
    ++i;
  }
  out.push_back('"');
}

void Append_Json_Float(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  // The digits of the float's shortest form (as Float_For_Json writes it, at most 14 of
  // them) are also the shortest of the double read back from it, which is what
  // nlohmann-json's writer would print, though it sometimes gives up to 17 digits for
  // the same value. They are laid out as that writer lays numbers out: plain notation
  // for decimal exponents from -4 to 15 with ".0" after whole numbers, else d.ddde+XX
  // with at least two exponent digits.
  float number = value;
  char buffer[48];
  char* p = buffer;
  if (std::signbit(number)) {
    *p++ = '-';
    number = -number;
  }
  if (number == 0) {
    out.append(buffer, static_cast<size_t>(p - buffer)).append("0.0");
    return;
  }
  char shortest[32];
  const char* end = quellor::ToCharsShortest(shortest, shortest + sizeof shortest, number);
  const char* e = std::find(static_cast<const char*>(shortest), end, 'e');
  char digits[32];
  int k = 0;
  int point = -1;      // digits before the decimal point, once it is seen
  int exponent = -1;   // of the first significant digit
  for (const char* c = shortest; c != e; ++c) {
    if (*c == '.') {
      point = k;
    } else if (k > 0 || *c != '0') {
      digits[k++] = *c;
    } else if (point >= 0) {
      --exponent;  // a zero between the point and the first significant digit
    }
  }
  if (point < 0) point = k;
  while (k > 1 && digits[k - 1] == '0') {  // whole numbers in plain notation
    --k;
  }
  if (e != end) {
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
  } else if (point > 0) {
    exponent = point - 1;
  }
  const int n = exponent + 1;  // the decimal point's place, counted from the first digit
  auto put = [&p](const char* from, int count) {
    std::memcpy(p, from, static_cast<size_t>(count));
    p += count;
  };
  if (k <= n && n <= 15) {
    put(digits, k);
    p = std::fill_n(p, n - k, '0');
    put(".0", 2);
  } else if (0 < n && n <= 15) {
    put(digits, n);
    *p++ = '.';
    put(digits + n, k - n);
  } else if (-4 < n && n <= 0) {
    put("0.", 2);
    p = std::fill_n(p, -n, '0');
    put(digits, k);
  } else {
    *p++ = digits[0];
    if (k > 1) {
      *p++ = '.';
      put(digits + 1, k - 1);
    }
    const int shown = n - 1;
    put(shown < 0 ? "e-" : "e+", 2);
    if (shown > -10 && shown < 10) *p++ = '0';
    p = std::to_chars(p, buffer + sizeof buffer, shown < 0 ? -shown : shown).ptr;
  }
  out.append(buffer, static_cast<size_t>(p - buffer));
}

void Append_Json(std::string& out, const Json& value) { out.append(Dump_Json(value)); }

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
  const char* written = quellor::ToCharsShortest(buffer, buffer + sizeof buffer, value);
  double shortest = value;
  quellor::FromChars(buffer, written, shortest);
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
