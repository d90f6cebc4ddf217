/*
 * Sends the account commands and turns their replies into events. Each request method fills a
 * message and hands it to TSend_Cmd; the reply comes back to OnCmdEvent through the handler that
 * the constructor registers. Login and successful get-login replies pass through Apply_Login,
 * which updates the session, the shared TUsers and the values held by TNet_Glue. A reply that
 * cannot be decoded changes nothing and gives no event.
 */
#include "net/client.h"

#include "common/state_reset.h"
#include "net/net_glue.h"
#include "net/send_cmd.h"
#include "net/user.h"

namespace {

using quellor::wire::Decode;

// What a login and a successful get-login share: token, owner, balance, admin flag,
// remove-ads state and the stored login.
template <class TRet>
void Apply_Login(const TRet& ret) {
  auto& glue = TNet_Glue::Current();
  auto& users = TUsers::Instance();
  TSend_Cmd::Session_Id() = ret.Session_Id.value_or("");
  // Both callers have checked that User_Data is present before they come here.
  users.Owner = users.Decode_Data(ret.User_Data);
  users.Admin_Flag = ret.Admin_Flag;
  users.Hints = ret.Hints;
  glue.Set_Remove_AD(ret.Remove_AD_Flag != 0, ret.Remove_AD_Time);
  glue.Set_Remove_AD_Day(ret.Remove_AD_Day);
  glue.Set_Login_Name(ret.Login_Name.value_or(""));
  glue.Set_Login_Key(ret.Login_Key.value_or(""));
  // Comes last, so that the session id, the owner and the stored login are in place when the
  // sender learns of the new session.
  TSend_Cmd::Session_Started();
}

// The operating system the game was built for, as the rankings show it.
constexpr const char* kOS =
#if defined(_WIN32)
    "Windows";
#elif defined(__APPLE__)
    "macOS";
#else
    "Linux";
#endif

TEventArgs With_Status(TEventArgs::IDs id, int status_no) {
  TEventArgs event(id);
  event.Add("Status_No", status_no);
  return event;
}

}  // namespace

TClient& TClient::Instance() {
  static TClient client;
  return client;
}

// Clears the same single object; it is not built anew, so the handlers its constructor registered
// stay in use.
const quellor::StateReset kClient_Reset("TClient", [] { TClient::Instance().Reset(); });

// Runs once, at the first Instance call, so the client must be touched before its replies can be
// handled.
TClient::TClient() {
  TSend_Cmd::Add_OnCmdEvent(std::string(Cmd_Id), [](const std::string& job_id, const std::string& str) {
    return TClient::Instance().OnCmdEvent(job_id, str);
  });
  // A login the screens did not ask for: its reply sets the session and nothing more.
  TSend_Cmd::Set_Login_Again([] { TClient::Instance().Send_Login({false, true}); });
}

void TClient::Reset() {
  // An empty cache makes the next Binding_Account call read the preference again; the stored
  // preference itself is kept.
  FBinding_Account.clear();
  Binding_UID.clear();
  Binding_NickName.clear();
  Binding_Image_Url.clear();
}

// Reads the preference on first use and caches it. Empty means not read yet; a device without a
// stored account gets GUESTPLAYER.
std::string TClient::Binding_Account() {
  if (FBinding_Account.empty()) {
    FBinding_Account =
        TNet_Glue::Current().Get_Preference("Binding_Account", std::string(GUESTPLAYER));
  }
  return FBinding_Account;
}

// Cache and preference are written together, so the getter and a later start see the same account.
void TClient::Binding_Account(const std::string& value) {
  FBinding_Account = value;
  TNet_Glue::Current().Set_Preference("Binding_Account", value);
}

void TClient::Req_Login() { Send_Login({}); }

// Shared by the player's login and the repeated one; both send the same fields and differ only in
// the options. Name and key come from the stored login, so a bound account is asked for again.
void TClient::Send_Login(TSend_Options options) {
  auto& glue = TNet_Glue::Current();
  TReq_Login req;
  req.Device_Id = glue.Device_Id();
  req.Binding_Account = Binding_Account();
  req.Binding_UID = Binding_UID;
  req.Binding_NickName = Binding_NickName;
  req.Binding_Image_Url = Binding_Image_Url;
  req.OS = kOS;
  req.Banners_Id = glue.Banners_Id();
  req.Intersrisials_Id = glue.Intersrisials_Id();
  req.Login_Key = glue.Login_Key();
  req.Login_Name = glue.Login_Name();
  TSend_Cmd::Send_Cmd(req, std::nullopt, options);
}

void TClient::Req_Update_ProFile(const std::string& _nickname, int _image_type,
                                 std::optional<std::string> _image_bytes) {
  TReq_Update_ProFile req;
  req.NickName = _nickname;
  req.Image_Type = _image_type;
  // The picture's bytes travel beside the message, not as one of its fields, and may be absent.
  TSend_Cmd::Send_Cmd(req, std::move(_image_bytes));
}

// Stores nothing yet: name and key are kept only when the reply confirms them with a Status_No
// above 0.
void TClient::Req_Set_Login(const std::string& _login_name, const std::string& _login_key) {
  TReq_Set_Login req;
  req.Login_Name = _login_name;
  req.Login_Key = _login_key;
  TSend_Cmd::Send_Cmd(req);
}

void TClient::Req_Get_Login(const std::string& _login_name, const std::string& _login_key) {
  TReq_Get_Login req;
  req.Login_Name = _login_name;
  req.Login_Key = _login_key;
  TSend_Cmd::Send_Cmd(req);
}

void TClient::Req_Forget_Login(const std::string& _login_name) {
  TReq_Forget_Login req;
  req.Login_Name = _login_name;
  TSend_Cmd::Send_Cmd(req);
}

// Matches the job id to a reply type, applies the data and returns the event for the screens.
// State is updated before the event is returned, so listeners read the new values.
std::optional<TEventArgs> TClient::OnCmdEvent(const std::string& _job_id, const std::string& _str) {
  using IDs = TEventArgs::IDs;
  if (_job_id == Job_Ids::TRet_Login) {
    const auto ret = Decode<TRet_Login>(_str);
    // A login without its player is dropped before Apply_Login, so the current session and stored
    // login survive.
    if (!ret || !ret->User_Data) return std::nullopt;
    Apply_Login(*ret);
    return TEventArgs(IDs::Ret_Login);
  }
  if (_job_id == Job_Ids::TRet_Update_ProFile) {
    const auto ret = Decode<TRet_Update_ProFile>(_str);
    if (!ret || !ret->User_Data) return std::nullopt;
    const auto user = TUsers::Instance().Decode_Data(ret->User_Data);
    TEventArgs event(IDs::Ret_Update_ProFile);
    event.Add("UId", user->Id);
    return event;
  }
  if (_job_id == Job_Ids::TRet_Set_Login) {
    const auto ret = Decode<TRet_Set_Login>(_str);
    if (!ret) return std::nullopt;
    // A refusal keeps the stored login: the server never holds a key it could send
    // back, so storing the reply's empty key would lose the binding the player has.
    if (ret->Status_No > 0) {
      auto& glue = TNet_Glue::Current();
      glue.Set_Login_Name(ret->Login_Name.value_or(""));
      glue.Set_Login_Key(ret->Login_Key.value_or(""));
    }
    return With_Status(IDs::Ret_Set_Login, ret->Status_No);
  }
  if (_job_id == Job_Ids::TRet_Get_Login) {
    const auto ret = Decode<TRet_Get_Login>(_str);
    if (!ret) return std::nullopt;
    if (ret->Status_No > 0) {
      // A restored account without its player cannot be switched to.
      if (!ret->User_Data) return std::nullopt;
      Apply_Login(*ret);
    }
    // Refusals are reported too: a Status_No of 0 skips Apply_Login, keeps the current account and
    // still gives an event carrying 0.
    return With_Status(IDs::Ret_Get_Login, ret->Status_No);
  }
  if (_job_id == Job_Ids::TRet_Forget_Login) {
    const auto ret = Decode<TRet_Forget_Login>(_str);
    if (!ret) return std::nullopt;
    // The reply only reports its status; the login stored on the device is not changed here.
    return With_Status(IDs::Ret_Forget_Login, ret->Status_No);
  }
  return std::nullopt;
}
