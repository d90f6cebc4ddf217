#pragma once
// Wire records of the account service ("TClient_Service"): logging in as a guest or
// with a login name and key, binding a login, restoring and recovering one, and
// updating the profile. Fields are listed in the order they are written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/wire/base_cmd.h"
#include "net/wire/wire_json.h"

// One player as the server describes them.
struct TCmd_User_Data {
  int Id = 0;
  std::optional<std::string> NickName;
  std::optional<std::string> Image_Url;
  std::optional<std::string> OS;
  std::optional<std::string> Country;
  std::optional<std::string> Login_DateTime;
  QUELLOR_WIRE_FIELDS(Id, NickName, Image_Url, OS, Country, Login_DateTime)
};

// A player's game figures; carried by the login replies, unused by the game.
struct TCmd_User_GameData {
  std::optional<std::vector<int>> Avatar_ary;
  int Level = 0;
  int Coin = 0;
  int Solves = 0;
  QUELLOR_WIRE_FIELDS(Avatar_ary, Level, Coin, Solves)
};

struct TReq_Login : TBase_Cmd {
  QUELLOR_WIRE_CMD(TReq_Login, quellor::wire::kClient_Service)
  std::optional<std::string> Device_Id;
  std::optional<std::string> Binding_Account;
  std::optional<std::string> Binding_UID;
  std::optional<std::string> Binding_NickName;
  std::optional<std::string> Binding_Image_Url;
  std::optional<std::string> OS;
  std::optional<std::string> Banners_Id;
  std::optional<std::string> Intersrisials_Id;
  std::optional<std::string> Login_Key;
  std::optional<std::string> Login_Name;
  QUELLOR_WIRE_FIELDS(Device_Id, Binding_Account, Binding_UID, Binding_NickName,
                      Binding_Image_Url, OS, Banners_Id, Intersrisials_Id, Login_Key, Login_Name)
};

struct TRet_Login : TBase_Cmd {
  QUELLOR_WIRE_CMD(TRet_Login, quellor::wire::kClient_Service)
  std::optional<std::string> Session_Id;
  std::optional<TCmd_User_Data> User_Data;
  bool Admin_Flag = false;
  int Hints = 0;
  float ShowBanner_Delay_Time = 0.0f;
  int Remove_AD_Flag = 0;
  std::int64_t Remove_AD_Time = 0;  // unix seconds
  int Remove_AD_Day = 0;
  std::optional<TCmd_User_GameData> User_GameData;
  std::optional<std::string> Login_Key;
  std::optional<std::string> Login_Name;
  QUELLOR_WIRE_FIELDS(Session_Id, User_Data, Admin_Flag, Hints, ShowBanner_Delay_Time,
                      Remove_AD_Flag, Remove_AD_Time, Remove_AD_Day, User_GameData, Login_Key,
                      Login_Name)
};

// The new picture, when there is one, travels as the form's file part, not here.
struct TReq_Update_ProFile : TBase_Cmd {
  QUELLOR_WIRE_CMD(TReq_Update_ProFile, quellor::wire::kClient_Service)
  std::optional<std::string> NickName;
  int Image_Type = 0;
  QUELLOR_WIRE_FIELDS(NickName, Image_Type)
};

struct TRet_Update_ProFile : TBase_Cmd {
  QUELLOR_WIRE_CMD(TRet_Update_ProFile, quellor::wire::kClient_Service)
  std::optional<TCmd_User_Data> User_Data;
  QUELLOR_WIRE_FIELDS(User_Data)
};

struct TReq_Set_Login : TBase_Cmd {
  QUELLOR_WIRE_CMD(TReq_Set_Login, quellor::wire::kClient_Service)
  std::optional<std::string> Login_Name;
  std::optional<std::string> Login_Key;
  QUELLOR_WIRE_FIELDS(Login_Name, Login_Key)
};

struct TRet_Set_Login : TBase_Cmd {
  QUELLOR_WIRE_CMD(TRet_Set_Login, quellor::wire::kClient_Service)
  int Status_No = 0;
  std::optional<std::string> Login_Name;
  std::optional<std::string> Login_Key;
  QUELLOR_WIRE_FIELDS(Status_No, Login_Name, Login_Key)
};

struct TReq_Get_Login : TBase_Cmd {
  QUELLOR_WIRE_CMD(TReq_Get_Login, quellor::wire::kClient_Service)
  std::optional<std::string> Login_Name;
  std::optional<std::string> Login_Key;
  QUELLOR_WIRE_FIELDS(Login_Name, Login_Key)
};

// A positive Status_No: the account was found and the key matched.
struct TRet_Get_Login : TBase_Cmd {
  QUELLOR_WIRE_CMD(TRet_Get_Login, quellor::wire::kClient_Service)
  int Status_No = 0;
  std::optional<std::string> Login_Name;
  std::optional<std::string> Login_Key;
  std::optional<std::string> Session_Id;
  std::optional<TCmd_User_Data> User_Data;
  bool Admin_Flag = false;
  int Hints = 0;
  float ShowBanner_Delay_Time = 0.0f;
  int Remove_AD_Flag = 0;
  std::int64_t Remove_AD_Time = 0;  // unix seconds
  int Remove_AD_Day = 0;
  std::optional<TCmd_User_GameData> User_GameData;
  QUELLOR_WIRE_FIELDS(Status_No, Login_Name, Login_Key, Session_Id, User_Data, Admin_Flag, Hints,
                      ShowBanner_Delay_Time, Remove_AD_Flag, Remove_AD_Time, Remove_AD_Day,
                      User_GameData)
};

struct TReq_Forget_Login : TBase_Cmd {
  QUELLOR_WIRE_CMD(TReq_Forget_Login, quellor::wire::kClient_Service)
  std::optional<std::string> Login_Name;
  QUELLOR_WIRE_FIELDS(Login_Name)
};

struct TRet_Forget_Login : TBase_Cmd {
  QUELLOR_WIRE_CMD(TRet_Forget_Login, quellor::wire::kClient_Service)
  int Status_No = 0;
  QUELLOR_WIRE_FIELDS(Status_No)
};

// The account service's job ids, each named and valued like the record it names
// (TClient::Job_Ids).
struct TClient_Job_Ids {
  static constexpr std::string_view TReq_Login = ::TReq_Login::kJob_Id;
  static constexpr std::string_view TRet_Login = ::TRet_Login::kJob_Id;
  static constexpr std::string_view TReq_Update_ProFile = ::TReq_Update_ProFile::kJob_Id;
  static constexpr std::string_view TRet_Update_ProFile = ::TRet_Update_ProFile::kJob_Id;
  static constexpr std::string_view TReq_Set_Login = ::TReq_Set_Login::kJob_Id;
  static constexpr std::string_view TRet_Set_Login = ::TRet_Set_Login::kJob_Id;
  static constexpr std::string_view TReq_Get_Login = ::TReq_Get_Login::kJob_Id;
  static constexpr std::string_view TRet_Get_Login = ::TRet_Get_Login::kJob_Id;
  static constexpr std::string_view TReq_Forget_Login = ::TReq_Forget_Login::kJob_Id;
  static constexpr std::string_view TRet_Forget_Login = ::TRet_Forget_Login::kJob_Id;
};
