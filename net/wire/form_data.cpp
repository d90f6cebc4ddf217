/*
 * Builds the form fields of a posted command and turns name/value pairs into urlencoded text and
 * back. Encoding escapes each name and value before joining them, and decoding splits on the
 * separators before unescaping, so "&" and "=" inside a value survive the round trip. The
 * functions share no state.
 */
#include "net/wire/form_data.h"

#include "common/ascii_text.h"

namespace quellor::wire {

namespace {

// Explicit ASCII ranges keep the result independent of the locale.
bool Keeps_As_Is(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '*';
}

}  // namespace

std::optional<std::string> Url_Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Both digits must be present: "%41" passes at i = 0 since 2 < 3, while "%4" fails since 2
      // >= 2.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = quellor::HexValue(text[i + 1]);
      const int lo = quellor::HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::vector<TForm_Field> Cmd_Form_Fields(std::string_view session_id, std::string_view cmd_json,
                                         std::string_view request_id) {
  std::vector<TForm_Field> fields{{"AppId", std::string(kApp_Id)},
                                  {"Session_Id", std::string(session_id)},
                                  {"Cmd", std::string(cmd_json)}};
  if (!request_id.empty()) fields.push_back({"Request_Id", std::string(request_id)});
  return fields;
}

TForm_File Image_Data_Part(std::string bytes) {
  return {"ImageData", "ImageData", "application/octet-stream", std::move(bytes)};
}

std::string Url_Encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Unsigned, because a negative char would make c >> 4 a negative index into kHex; byte 0xE9
    // becomes "%E9".
    const auto c = static_cast<unsigned char>(ch);
    if (Keeps_As_Is(c)) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string Url_Encode_Form(const std::vector<TForm_Field>& fields) {
  std::string out;
  for (const auto& field : fields) {
    // Even a first field with an empty name leaves "=" in out, so the next one still gets its
    // separator.
    if (!out.empty()) out.push_back('&');
    out += Url_Encode(field.Name);
    out.push_back('=');
    out += Url_Encode(field.Value);
  }
  return out;
}

std::optional<std::vector<TForm_Field>> Url_Decode_Form(std::string_view body) {
  std::vector<TForm_Field> fields;
  while (!body.empty()) {
    const auto amp = body.find('&');
    const std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
    // Empty pairs add no field: "a=1&&b=2" gives two.
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    // Only the first "=" splits: "a=b=c" gives the value "b=c". Without one, the whole pair is the
    // name and the value is empty.
    auto name = Url_Decode(pair.substr(0, eq));
    auto value = Url_Decode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    if (!name || !value) return std::nullopt;
    fields.push_back({std::move(*name), std::move(*value)});
  }
  return fields;
}

}  // namespace quellor::wire
