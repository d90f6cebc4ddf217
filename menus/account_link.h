#pragma once
// What the levels window needs of the account room's windows (options, login
// account). The account room fills it in when its behaviours are registered
// (account/account_link_install.cpp); until then the buttons that open them do nothing.

#include <functional>

struct TAccount_Link {
  // Shows the options window; close runs when the player closes it.
  std::function<void(std::function<void()> close)> Show_Options;
  std::function<void()> Off_Options;
  std::function<bool()> Options_Is_Active;
  // The options window changed the language while it was open.
  std::function<bool()> Change_SystemLanguage;
  // Shows the login account window; close runs when the player closes it.
  std::function<void(std::function<void()> close)> Show_Login;
  std::function<void()> Off_Login;
  // The login account window switched to another account.
  std::function<bool()> IsChange_UId;

  static TAccount_Link& Instance() {
    static TAccount_Link link;
    return link;
  }
};
