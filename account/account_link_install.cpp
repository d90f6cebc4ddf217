// The levels window reaches the two account windows through the menus' link
// (menus/account_link.h); this room fills it in. Until the menus room is in the
// tree there is nothing to fill.

#include "account/account_behaviours.h"

#if __has_include("menus/account_link.h")
#include "account/login_accout_window.h"
#include "account/options_window.h"
#include "menus/account_link.h"

void Install_Account_Link() {
  TAccount_Link& link = TAccount_Link::Instance();
  link.Show_Options = [](std::function<void()> close) {
    if (TOptions_Window* window = TOptions_Window::Instance()) window->Show(std::move(close));
  };
  link.Off_Options = [] { TOptions_Window::Off(); };
  link.Options_Is_Active = [] { return TOptions_Window::Is_Active(); };
  link.Change_SystemLanguage = [] {
    TOptions_Window* window = TOptions_Window::Instance();
    return window && window->Change_SystemLanguage();
  };
  link.Show_Login = [](std::function<void()> close) {
    if (TLogin_Accout_Window* window = TLogin_Accout_Window::Instance()) window->Show(std::move(close));
  };
  link.Off_Login = [] { TLogin_Accout_Window::Off(); };
  link.IsChange_UId = [] {
    TLogin_Accout_Window* window = TLogin_Accout_Window::Instance();
    return window && window->IsChange_UId();
  };
}
#else
void Install_Account_Link() {}
#endif
