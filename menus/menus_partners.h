#pragma once
// What the menus ask of the screens of the rooms below them: the play window (gameplay/)
// and the options and login-account windows (account/). The menus call them only
// through this interface. The hand-over (menus/menus_hand_over.h) answers on the real
// windows once the title manager has installed it; until then these defaults answer:
// nothing opens and nothing is on, so the menus work on their own.

#include <functional>
#include <memory>

class TMenus_Partners {
 public:
  virtual ~TMenus_Partners() = default;

  // The play window, with the level, challenger and kind of game of TPlay_Link.
  virtual void Show_Play() {}
  virtual void Off_Play() {}
  virtual bool Play_Is_Active() { return false; }
  // Redraws the play window's hints button after a grant.
  virtual void Update_Hints_Button() {}
  // Switches off the play room's other windows (pause, result, effects camera).
  virtual void Off_Play_Others() {}

  // There are options and login-account windows to open.
  virtual bool Has_Account_Windows() { return false; }
  // Shows the options window; closed runs when the player closes it.
  virtual void Show_Options(std::function<void()> closed) { (void)closed; }
  virtual void Off_Options() {}
  // The options window changed the language while it was open.
  virtual bool Change_SystemLanguage() { return false; }
  // Shows the login account window; closed runs when the player closes it.
  virtual void Show_Login(std::function<void()> closed) { (void)closed; }
  virtual void Off_Login() {}
  // The login account window switched to another account.
  virtual bool IsChange_UId() { return false; }

  // The installed partners, else the defaults above.
  static TMenus_Partners& Current();
  static void Set(std::shared_ptr<TMenus_Partners> partners);
};
