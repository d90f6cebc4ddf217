#pragma once
// The menus' partners on the real windows below them: the play window and its room's
// other windows, the options and the login-account windows. Installed by the title
// manager when it is created (Install_Play_Hand_Over).

#include "menus/menus_partners.h"

class TMenus_Hand_Over : public TMenus_Partners {
 public:
  void Show_Play() override;
  void Off_Play() override;
  bool Play_Is_Active() override;
  void Update_Hints_Button() override;
  void Off_Play_Others() override;

  bool Has_Account_Windows() override { return true; }
  void Show_Options(std::function<void()> closed) override;
  void Off_Options() override;
  bool Change_SystemLanguage() override;
  void Show_Login(std::function<void()> closed) override;
  void Off_Login() override;
  bool IsChange_UId() override;
};
