#pragma once
// Players met during the run: one shared record per player id, and the owner, the
// player using this device.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct TCmd_User_Data;

class TUser {
 public:
  int Id = 0;
  std::optional<std::string> NickName;
  std::optional<std::string> Image_Url = std::string();
  std::optional<std::string> OS;
  std::optional<std::string> Country;
  std::optional<std::string> Login_DateTime;

  // A desktop's OS ("Linux", "Windows", "macOS"): shown with the desktop mark.
  static bool Is_Desktop_OS(const std::string& os) { return os == "Linux" || os == "Windows" || os == "macOS"; }
};

class TUsers {
 public:
  static TUsers& Instance();

  // Id of the placeholder owner before the first login.
  static constexpr int kPlaceholder_Owner_Id = 1000;

  TUsers();

  // The first record with that id, or none.
  std::shared_ptr<TUser> Get(int _id) const;
  // The record with that id, appended with only Id set when there is none.
  std::shared_ptr<TUser> Add(int _id);
  // None for none; otherwise the record of that id with every field overwritten by
  // the received values (a missing value overwrites with none).
  std::shared_ptr<TUser> Decode_Data(const TCmd_User_Data* _data);
  std::shared_ptr<TUser> Decode_Data(const std::optional<TCmd_User_Data>& _data);

  // Back to the start of a run.
  void Reset() { *this = TUsers(); }

  std::vector<std::shared_ptr<TUser>> FItems;
  int Hints = 0;
  bool Admin_Flag = false;
  std::shared_ptr<TUser> Owner;

 private:
  std::unordered_map<int, std::shared_ptr<TUser>> FBy_Id;  // the same records as FItems
};
