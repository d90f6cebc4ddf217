// Reply bodies through the whole decoder: inflate, envelope, dispatch to the account
// and title services, their effects on the records, and the event queue.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/debug_log.h"
#include "core/zuvo_data.h"
#include "net/client.h"
#include "net/event_args.h"
#include "net/leaderboard_datas.h"
#include "net/level_datas.h"
#include "net/send_cmd.h"
#include "net/title_client.h"
#include "net/user.h"
#include "net/wire/zlib_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    quellor::SetDebugLogSink({});
    TClient::Instance();
    TTitle_Client::Instance();
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Odd first byte: the input is the envelope text, deflated here; else the body as is.
  const std::string body = (data[0] & 1) ? quellor::wire::Deflate(input) : std::string(input);

  TSend_Cmd::OnRcv_Cmd(body);
  TEventArgs::Update();

  TEventArgs::Reset();
  TUsers::Instance().Reset();
  TLeaderBoard_Datas::Instance().Reset();
  TLeaderBoard_Win_Datas::Instance().Reset();
  TLevel_Datas::Instance().Reset();
  TLevel_Page_Datas::Instance().Reset();
  TZuvo_Data::Instance0().Clear();
  TZuvo_Data::Instance0().User.reset();
  return 0;
}
