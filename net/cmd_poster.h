#pragma once
// The one web call the transport needs: post a form, later learn how it ended. The
// game's poster runs on the engine's web requests; tests may script their own.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/wire/form_data.h"

struct TCmd_Post {
  std::string Url;
  std::vector<quellor::wire::TForm_Field> Fields;
  std::optional<quellor::wire::TForm_File> File;  // set: multipart, else urlencoded
  int Connect_Timeout_Seconds = 10;
  int Stall_Timeout_Seconds = 30;  // without any byte moving
  std::size_t Max_Body_Bytes = 16u * 1024u * 1024u;
  std::string Ca_File;  // trusted instead of the system's certificates when set
};

struct TCmd_Post_Result {
  bool Completed = false;  // false: refused, reset, timed out, too large, bad TLS
  int Status = 0;          // HTTP status when completed
  std::string Body;
  // When not completed: a passing failure (refused, reset or timed-out connection),
  // one of TLS (the certificate), and the transport's words for it.
  bool Passing = false;
  bool Tls = false;
  std::string Error;
};

class TCmd_Poster {
 public:
  virtual ~TCmd_Poster() = default;
  // Starts the post and returns at once; done runs exactly once, on the main thread,
  // between frames.
  virtual void Post(TCmd_Post post, std::function<void(TCmd_Post_Result)> done) = 0;
};
