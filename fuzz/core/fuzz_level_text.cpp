// Any level text decodes into at most one cell per two items, never failing.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/debug_log.h"
#include "core/zuvo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (quellor::SetDebugLogSink({}), true);
  (void)quiet;
  std::string text = "[Data]\nPa_ary=";
  text.append(reinterpret_cast<const char*>(data), size);
  TZuvo zuvo;
  zuvo.Decode_Data(text);
  const size_t items = static_cast<size_t>(std::count(text.begin(), text.end(), ',')) + 1;
  if (zuvo.Pa_ary.size() > items / 2) std::abort();
  zuvo.Decode_Data(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
