#pragma once
// Posts commands through the engine's web requests (libcurl, polled once per frame).
// Each post runs with the link's own time-outs and follows no redirect: a command
// goes to the configured address or nowhere.

#include "net/cmd_poster.h"

class TEngine_Cmd_Poster : public TCmd_Poster {
 public:
  void Post(TCmd_Post post, std::function<void(TCmd_Post_Result)> done) override;
};
