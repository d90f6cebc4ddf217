// The behaviours of menus/, by the type names layouts use.

#include "menus/menus_behaviours.h"

#include "engine/component_registry.h"
#include "menus/challenger_user_window.h"
#include "menus/leaderboard_window.h"
#include "menus/level_page_cells.h"
#include "menus/levels_page_window.h"
#include "menus/levels_window.h"
#include "menus/title_manger.h"
#include "menus/unlocked_level_window.h"

// Enters the menu windows, pages and cells into the global component registry, each under the name
// by which a layout asks for it. The registration must come before a layout using these names is
// built. The strings are separate from the C++ names, so renaming a class leaves existing layouts
// working only while its string stays the same.
void RegisterMenusBehaviours() {
  auto& r = engine::ComponentRegistry::Global();
  r.Add<TTitle_Manger>("TTitle_Manger");
  r.Add<TLevels_Window>("TLevels_Window");
  r.Add<TLevels_Page>("TLevels_Page");
  r.Add<TLevel_Title_CellView>("TLevel_Title_CellView");
  r.Add<TLevel_Memo_CellView>("TLevel_Memo_CellView");
  r.Add<TLevel_Button_CellView>("TLevel_Button_CellView");
  r.Add<TLevel_Page_CellView>("TLevel_Page_CellView");
  // TMenus_Autoplay searches for this type and taps the object that carries it.
  r.Add<TLevel_Page_Group>("TLevel_Page_Group");
  r.Add<TLevels_Page_Window>("TLevels_Page_Window");
  r.Add<TLevel_Datas_CellView>("TLevel_Datas_CellView");
  r.Add<TLevel_Data_Group>("TLevel_Data_Group");
  r.Add<TLeaderBoard_Window>("TLeaderBoard_Window");
  r.Add<TLeaderBoard_User_Page>("TLeaderBoard_User_Page");
  r.Add<TLeaderBoard_Title_CellView>("TLeaderBoard_Title_CellView");
  r.Add<TLeaderBoard_User_CellView>("TLeaderBoard_User_CellView");
  // The cells ending in 1 are types of their own and need their own entries beside the ones
  // without it.
  r.Add<TLeaderBoard_Title_CellView1>("TLeaderBoard_Title_CellView1");
  r.Add<TLeaderBoard_User_CellView1>("TLeaderBoard_User_CellView1");
  r.Add<TChallenger_User_Window>("TChallenger_User_Window");
  r.Add<TChallenger_User_Image>("TChallenger_User_Image");
  r.Add<TUnlocked_Level_Window>("TUnlocked_Level_Window");
}
