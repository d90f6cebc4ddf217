#pragma once
// TText_Datas: the numbered menu texts of the current language, from the resource
// "text/{language folder}/Text" (INI, section "Menu"). Screens ask each time they are
// shown, so a change of language shows at the next showing after Init.

#include <memory>
#include <string>

#include "common/ini_file.h"

class TText_Datas {
 public:
  // Created, and the texts loaded, on first use.
  static TText_Datas& Instance();
  // Back to the start of a run: the next Instance() loads the texts anew.
  static void Reset() { FInstance.reset(); }

  // Loads the current language's table, replacing the one loaded before; a missing
  // resource leaves an empty table.
  void Init();
  // The text as stored; empty when the number is not in the table.
  std::string Get_Menu_Text(int _no) const;

  // Each backslash-n pair becomes a line break (the texts that break lines store them so).
  static std::string With_Line_Breaks(const std::string& text);
  // Fills "{0}", "{1}", ... with the arguments; other text is kept as it is.
  static std::string Format(const std::string& pattern, std::initializer_list<std::string> args);

 private:
  TText_Datas() = default;
  static inline std::unique_ptr<TText_Datas> FInstance;
  std::unique_ptr<IniFile> FText_ini;
};
