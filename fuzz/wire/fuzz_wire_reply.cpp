// Reply bodies as the game receives them: a zlib stream (or, with the first byte odd,
// the envelope text itself), the envelope, and every reply record the catalogue
// knows, decoded from the envelope's command; posted commands as the server reads them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/wire/cmd_catalogue.h"
#include "net/wire/form_data.h"
#include "net/wire/www_data.h"
#include "net/wire/zlib_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string text;
  if (data[0] & 1) {
    text = std::string(input);
  } else {
    auto inflated = quellor::wire::Inflate(input, 1u << 20);
    if (!inflated) return 0;
    text = std::move(*inflated);
  }

  if (const auto envelope = quellor::wire::Decode_Envelope(text)) {
    const std::string cmd = quellor::wire::Cmd_Text(envelope->Cmd);
    for (const auto& entry : quellor::wire::kCmd_Catalogue) {
      if (const auto ret = quellor::wire::Decode_Reply(entry.Cmd_Id, entry.Ret_Job_Id, cmd)) {
        // What decodes must encode again and read back.
        const std::string again = quellor::wire::Encode(*ret);
        if (!quellor::wire::Decode_Reply(entry.Cmd_Id, entry.Ret_Job_Id, again)) __builtin_trap();
      }
    }
  }
  (void)quellor::wire::Decode_Request(text);
  (void)quellor::wire::Url_Decode_Form(text);
  return 0;
}
