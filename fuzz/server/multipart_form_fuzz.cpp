// Any bytes as a multipart body (the first line, when it is one, names the
// boundary): the parser accepts or refuses, never crashes, and every value it gives
// lies inside the body.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/form_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t end = input.find("\r\n");
  if (end == std::string_view::npos) {
    (void)quellor::server::MultipartBoundary(input);
    return 0;
  }
  const auto boundary = quellor::server::MultipartBoundary(input.substr(0, end));
  const std::string_view body = input.substr(end + 2);
  const auto form = quellor::server::ParseMultipart(body, boundary ? *boundary : std::string("b"));
  if (!form) return 0;
  size_t total = 0;
  for (const auto& f : form->fields) {
    if (f.name.empty()) std::abort();
    total += f.value.size();
  }
  if (total > body.size()) std::abort();
  return 0;
}
