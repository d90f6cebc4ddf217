#pragma once
// Strict parsers for the two form encodings a command arrives in. Anything that is
// not a well-formed form gives nothing: the caller answers 400 and changes nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellor::server {

struct FormField {
  std::string name;
  std::string value;
  bool is_file = false;  // a multipart part that carried a file name
};

struct Form {
  std::vector<FormField> fields;

  // The field of that name, or null.
  const FormField* Find(std::string_view name) const;
};

// Limits that keep a hostile form cheap to refuse.
struct FormLimits {
  size_t max_fields = 16;
  size_t max_part_header_bytes = 1024;
};

// application/x-www-form-urlencoded: name=value pairs joined by "&", "+" for a blank,
// "%XX" escapes. Refused: an item without "=", an empty name, a bad escape, a
// repeated name, more than max_fields items.
std::optional<Form> ParseUrlEncoded(std::string_view body, const FormLimits& limits = {});

// The boundary parameter of a multipart/form-data content type; nothing when the
// type is another or the boundary is missing or not 1 to 70 characters of RFC 2046.
std::optional<std::string> MultipartBoundary(std::string_view content_type);

// multipart/form-data with the given boundary. Each part needs a Content-Disposition
// of form-data with a name; the body starts with the first delimiter and ends with
// the closing one (an epilogue of line breaks is allowed). Refused: anything else,
// a repeated name, more than max_fields parts, part headers over their limit.
std::optional<Form> ParseMultipart(std::string_view body, std::string_view boundary,
                                    const FormLimits& limits = {});

}  // namespace quellor::server
