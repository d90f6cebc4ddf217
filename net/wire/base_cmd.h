#pragma once
// Base of every request and reply on the wire: the service that handles it and the
// command's type within that service (the record's class name).

#include <optional>
#include <string>
#include <string_view>

struct TBase_Cmd {
  TBase_Cmd(std::string_view cmd_id, std::string_view job_id)
      : Cmd_Id(std::string(cmd_id)), Job_Id(std::string(job_id)) {}

  std::optional<std::string> Cmd_Id;
  std::optional<std::string> Job_Id;
};

namespace quellor::wire {
inline constexpr std::string_view kClient_Service = "TClient_Service";
inline constexpr std::string_view kTitle_Service = "TTitle_Service";
}  // namespace quellor::wire

// Inside a command record: its identifiers, and a constructor that sets them, so a
// freshly made record already names itself.
#define QUELLOR_WIRE_CMD(Type, service)                        \
  static constexpr std::string_view kCmd_Id = service;         \
  static constexpr std::string_view kJob_Id = #Type;           \
  Type() : TBase_Cmd(kCmd_Id, kJob_Id) {}
