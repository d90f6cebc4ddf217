// Any record text decodes; its commands come out ordered by index and survive a
// second encode and decode in the same number.
#include <cstdlib>
#include <set>
#include <string>

#include "core/zuvo_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TZuvo_Data record;
  record.Decode_Data(std::string(reinterpret_cast<const char*>(data), size));
  const auto& list = record.Zuvo_Cmd_List();
  std::set<int> indexes;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0 && list[i - 1].Idx > list[i].Idx) std::abort();
    indexes.insert(list[i].Idx);
  }
  TZuvo_Data again;
  again.Decode_Data(record.Encode_Data());
  if (again.Zuvo_Cmd_List().size() != indexes.size()) std::abort();
  (void)record.Complete_Time();
  return 0;
}
