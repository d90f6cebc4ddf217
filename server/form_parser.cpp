/*
 * Turns the text of a form into a Form of named values, or into nothing at the first fault, so a
 * caller never sees half a form. ParseUrlEncoded works on its own; for multipart the caller first
 * gets the boundary from MultipartBoundary and passes it to ParseMultipart, which cuts the body at
 * the delimiters and gives each header block to ParsePartHeaders. Both encodings store through
 * AddField, where the limit on fields and the ban on empty or repeated names are kept. The results
 * own their text, while the parsing works on views of the caller's.
 */
#include "server/form_parser.h"

#include <algorithm>

#include "net/wire/form_data.h"

namespace quellor::server {
namespace {

// Touches just A to Z, whatever the locale, so comparisons of header names do not change with it.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsTokenChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  // Leaves out controls, the blank, DEL and bytes beyond ASCII; the separators of header syntax
  // follow.
  if (u <= 32 || u >= 127) return false;
  return std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
}

// Parameters of a header value after its first item: "; key=value" with a token or
// a quoted string as value. Keys are lower-cased. Nothing when malformed or repeated.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseParams(std::string_view s) {
  // Example: ; name="a\"b"; filename=x gives name with the value a"b and filename with x. An empty
  // text gives an empty list, which is not a fault.
  std::vector<std::pair<std::string, std::string>> params;
  size_t i = 0;
  auto skip_blanks = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  };
  skip_blanks();
  while (i < s.size()) {
    if (s[i] != ';') return std::nullopt;
    ++i;
    skip_blanks();
    size_t start = i;
    while (i < s.size() && IsTokenChar(s[i])) ++i;
    // No blank may stand before "=", and a ";" with nothing after it ends here too, because no key
    // was read.
    if (i == start || i >= s.size() || s[i] != '=') return std::nullopt;
    std::string key;
    for (char c : s.substr(start, i - start)) key.push_back(LowerAscii(c));
    ++i;
    std::string value;
    if (i < s.size() && s[i] == '"') {
      ++i;
      bool closed = false;
      while (i < s.size()) {
        char c = s[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // A backslash makes the next character plain, so \" does not close the string. The
        // line-break test comes after this step and so catches an escaped break as well.
        if (c == '\\') {
          if (i >= s.size()) return std::nullopt;
          c = s[i++];
        }
        if (c == '\r' || c == '\n') return std::nullopt;
        value.push_back(c);
      }
      if (!closed) return std::nullopt;
    } else {
      start = i;
      while (i < s.size() && IsTokenChar(s[i])) ++i;
      // An empty value is accepted in quotes but not bare.
      if (i == start) return std::nullopt;
      value.assign(s.substr(start, i - start));
    }
    // Keys are already lower-cased, so Name and name count as a repeat.
    for (const auto& p : params)
      if (p.first == key) return std::nullopt;
    params.emplace_back(std::move(key), std::move(value));
    skip_blanks();
  }
  return params;
}

bool AddField(Form& form, FormField field, const FormLimits& limits) {
  // The test comes before the insert: with max_fields at 16 the 17th field fails. Field names are
  // compared with their case.
  if (field.name.empty() || form.fields.size() >= limits.max_fields) return false;
  if (form.Find(field.name) != nullptr) return false;
  form.fields.push_back(std::move(field));
  return true;
}

bool IsBoundaryChar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("'()+_,-./:=? ").find(c) != std::string_view::npos;
}

// One part's header block: every line "Name: value"; the Content-Disposition gives
// the field's name and whether it is a file.
std::optional<FormField> ParsePartHeaders(std::string_view block) {
  std::optional<FormField> field;
  while (!block.empty()) {
    // The block comes without its closing line break, so the last line runs to the end: end is
    // then npos and the rest becomes empty.
    const size_t end = block.find("\r\n");
    const std::string_view line = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 2);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view name = line.substr(0, colon);
    // This also refuses a blank before the colon and a folded line, which starts with a blank.
    if (!std::all_of(name.begin(), name.end(), IsTokenChar)) return std::nullopt;
    const std::string_view value = TrimBlanks(line.substr(colon + 1));
    // Other headers, such as Content-Type, must have the right shape but are otherwise ignored.
    if (!EqualsNoCase(name, "Content-Disposition")) continue;
    if (field) return std::nullopt;  // a second disposition
    const size_t semi = value.find(';');
    if (!EqualsNoCase(TrimBlanks(value.substr(0, semi)), "form-data")) return std::nullopt;
    auto params = ParseParams(semi == std::string_view::npos ? std::string_view() : value.substr(semi));
    if (!params) return std::nullopt;
    FormField f;
    bool has_name = false;
    for (auto& [key, val] : *params) {
      if (key == "name") {
        f.name = std::move(val);
        has_name = true;
      } else if (key == "filename") {
        // The parameter's presence is what counts, even when empty; the file name itself is
        // dropped.
        f.is_file = true;
      }
    }
    if (!has_name) return std::nullopt;
    field = std::move(f);
  }
  // Still empty when no Content-Disposition was seen, which the caller treats as malformed.
  return field;
}

}  // namespace

// The pointer leads into the vector and is void once fields grows or the Form goes away.
const FormField* Form::Find(std::string_view name) const {
  for (const auto& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

std::optional<Form> ParseUrlEncoded(std::string_view body, const FormLimits& limits) {
  Form form;
  // An empty body is an empty form, but a stray "&" is a fault: in "a=1&" the second item is empty
  // and has no "=".
  if (body.empty()) return form;
  size_t start = 0;
  while (true) {
    const size_t amp = body.find('&', start);
    const std::string_view item =
        body.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    // Splitting comes before decoding, so %26 or %3D inside a value cannot act as a separator. The
    // first "=" splits: a=1=2 gives the value 1=2.
    auto name = quellor::wire::Url_Decode(item.substr(0, eq));
    auto value = quellor::wire::Url_Decode(item.substr(eq + 1));
    if (!name || !value) return std::nullopt;
    if (!AddField(form, {std::move(*name), std::move(*value), false}, limits)) return std::nullopt;
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return form;
}

std::optional<std::string> MultipartBoundary(std::string_view content_type) {
  const size_t semi = content_type.find(';');
  if (!EqualsNoCase(TrimBlanks(content_type.substr(0, semi)), "multipart/form-data"))
    return std::nullopt;
  if (semi == std::string_view::npos) return std::nullopt;
  auto params = ParseParams(content_type.substr(semi));
  if (!params) return std::nullopt;
  for (auto& [key, value] : *params) {
    if (key != "boundary") continue;
    // A blank may stand inside a boundary but not at its end.
    if (value.empty() || value.size() > 70 || value.back() == ' ') return std::nullopt;
    if (!std::all_of(value.begin(), value.end(), IsBoundaryChar)) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::optional<Form> ParseMultipart(std::string_view body, std::string_view boundary,
                                    const FormLimits& limits) {
  if (boundary.empty()) return std::nullopt;
  const std::string first = "--" + std::string(boundary);
  // The line break before a later delimiter belongs to the delimiter, not to the content. With
  // boundary X, content abc followed by a line break and --X is stored as abc.
  const std::string delimiter = "\r\n" + first;
  if (body.substr(0, first.size()) != first) return std::nullopt;
  size_t pos = first.size();
  Form form;
  while (true) {
    // After a delimiter: "--" closes the body, "\r\n" opens the next part.
    if (body.substr(pos, 2) == "--") {
      const std::string_view epilogue = body.substr(pos + 2);
      if (!epilogue.empty() && epilogue != "\r\n") return std::nullopt;
      return form;
    }
    // A body cut off after a delimiter ends here, as does a longer word that merely begins with
    // the boundary, such as --Xy for boundary X.
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    const size_t headers_end = body.find("\r\n\r\n", pos);
    // A part without headers is malformed: it carries no name.
    if (headers_end == std::string_view::npos || headers_end - pos > limits.max_part_header_bytes)
      return std::nullopt;
    auto field = ParsePartHeaders(body.substr(pos, headers_end - pos));
    if (!field) return std::nullopt;
    const size_t content_start = headers_end + 4;
    // For an empty value the delimiter follows the headers at once, so content_end equals
    // content_start.
    const size_t content_end = body.find(delimiter, content_start);
    if (content_end == std::string_view::npos) return std::nullopt;
    field->value.assign(body.substr(content_start, content_end - content_start));
    if (!AddField(form, std::move(*field), limits)) return std::nullopt;
    pos = content_end + delimiter.size();
  }
}

}  // namespace quellor::server
