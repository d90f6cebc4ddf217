// Any bytes as a URL-encoded body: the parser accepts or refuses, never crashes, and
// what it accepts survives encoding and parsing again unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/wire/form_data.h"
#include "server/form_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto form = quellor::server::ParseUrlEncoded(body);
  if (!form) return 0;
  std::vector<quellor::wire::TForm_Field> fields;
  for (const auto& f : form->fields) fields.push_back({f.name, f.value});
  const auto again = quellor::server::ParseUrlEncoded(quellor::wire::Url_Encode_Form(fields));
  if (!again || again->fields.size() != form->fields.size()) std::abort();
  for (size_t i = 0; i < fields.size(); ++i)
    if (again->fields[i].name != form->fields[i].name || again->fields[i].value != form->fields[i].value)
      std::abort();
  return 0;
}
