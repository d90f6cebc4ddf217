/*
 * Keeps one shared record per player id, so a later reply about a player updates the object that
 * other code already points to.
 */
#include "net/user.h"

#include "common/state_reset.h"
#include "net/wire/client_cmds.h"

TUsers& TUsers::Instance() {
  static TUsers users;
  return users;
}

const quellor::StateReset kUsers_Reset("TUsers", [] { TUsers::Instance().Reset(); });

TUsers::TUsers() : Owner(std::make_shared<TUser>()) { Owner->Id = kPlaceholder_Owner_Id; }

std::shared_ptr<TUser> TUsers::Get(int _id) const {
  const auto it = FBy_Id.find(_id);
  return it == FBy_Id.end() ? nullptr : it->second;
}

std::shared_ptr<TUser> TUsers::Add(int _id) {
  if (auto user = Get(_id)) return user;
  auto user = std::make_shared<TUser>();
  user->Id = _id;
  // Both containers must receive the same pointer: Get searches only FBy_Id, so a record added to
  // FItems alone would not be found and its id would be added again.
  FItems.push_back(user);
  FBy_Id.emplace(_id, user);
  return user;
}

std::shared_ptr<TUser> TUsers::Decode_Data(const TCmd_User_Data* _data) {
  if (_data == nullptr) return nullptr;
  auto user = Add(_data->Id);
  user->NickName = _data->NickName;
  user->Image_Url = _data->Image_Url;
  user->OS = _data->OS;
  user->Country = _data->Country;
  user->Login_DateTime = _data->Login_DateTime;
  return user;
}

std::shared_ptr<TUser> TUsers::Decode_Data(const std::optional<TCmd_User_Data>& _data) {
  return Decode_Data(_data ? &*_data : nullptr);
}
