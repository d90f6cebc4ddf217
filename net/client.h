#pragma once
// The account service ("TClient_Service"): logs the device in as a guest or with its
// stored login, binds and restores logins, asks about a forgotten one, and updates
// the profile. Each reply fills the player records, the remove-ads state and the
// stored login, and becomes one event.

#include <optional>
#include <string>
#include <string_view>

#include "net/event_args.h"
#include "net/send_cmd.h"
#include "net/wire/client_cmds.h"

class TClient {
 public:
  using Job_Ids = TClient_Job_Ids;

  static constexpr std::string_view GUESTPLAYER = "GuestPlayer";
  static constexpr std::string_view GOOGLEPLAYER = "GooglePlayer";
  static constexpr std::string_view FACEBOOKPLAYER = "FacebookPlayer";
  static constexpr std::string_view APPLEPLAYER = "ApplePlayer";
  static constexpr std::string_view Cmd_Id = quellor::wire::kClient_Service;

  // The singleton; making it registers its reply handler with the transport.
  static TClient& Instance();

  // The account kind: the stored preference "Binding_Account" (default "GuestPlayer"),
  // kept in memory after the first read; writing stores it.
  std::string Binding_Account();
  void Binding_Account(const std::string& value);

  void Req_Login();
  void Req_Update_ProFile(const std::string& _nickname, int _image_type,
                          std::optional<std::string> _image_bytes);
  void Req_Set_Login(const std::string& _login_name, const std::string& _login_key);
  void Req_Get_Login(const std::string& _login_name, const std::string& _login_key);
  void Req_Forget_Login(const std::string& _login_name);

  // The reply handler: the event of a usable reply, nothing otherwise.
  std::optional<TEventArgs> OnCmdEvent(const std::string& _job_id, const std::string& _str);

  // Back to the start of a run (the registration stays).
  void Reset();

  std::string FBinding_Account;
  std::string Binding_UID;
  std::string Binding_NickName;
  std::string Binding_Image_Url;

 private:
  void Send_Login(TSend_Options options);
  TClient();
};
