// TText_Datas.

#include "base/text_datas.h"

#include <vector>

#include "base/game_data.h"
#include "common/state_reset.h"
#include "engine/engine.h"
#include "engine/resource_store.h"

// Keeps one table of menu texts for the current language, made and loaded on first use, and gives
// out its entries by number. Entries come back raw; the static With_Line_Breaks and Format turn
// them into display text and need no table.
TText_Datas& TText_Datas::Instance() {
  if (!FInstance) {
    FInstance.reset(new TText_Datas());
    FInstance->Init();
  }
  return *FInstance;
}

const quellor::StateReset kText_Datas_Reset("TText_Datas", [] { TText_Datas::Reset(); });

void TText_Datas::Init() {
  auto table = std::make_unique<IniFile>();
  const std::string path = "text/" + TGameData::Instance().LanguageFolder() + "/Text";
  if (auto text = engine::Resources().LoadText(path)) table->LoadFromText(*text, false);
  // Swapped in even when nothing was loaded, so texts of the former language do not linger.
  FText_ini = std::move(table);
}

std::string TText_Datas::Get_Menu_Text(int _no) const {
  if (!FText_ini) return "";
  return FText_ini->GetValue_AsString("Menu", std::to_string(_no), "");
}

std::string TText_Datas::With_Line_Breaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end, or before another character, is copied unchanged.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string TText_Datas::Format(const std::string& pattern, std::initializer_list<std::string> args) {
  const std::vector<std::string> values(args);
  std::string out;
  out.reserve(pattern.size());
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{') {
      const size_t close = pattern.find('}', i + 1);
      // Accepts one or two characters between the braces: "{7}" and "{12}" pass, "{}" and "{123}"
      // stay as text. This also keeps the number small enough for stoul.
      if (close != std::string::npos && close > i + 1 && close - i <= 3) {
        const std::string number = pattern.substr(i + 1, close - i - 1);
        if (number.find_first_not_of("0123456789") == std::string::npos) {
          const size_t index = std::stoul(number);
          // A number without an argument leaves its placeholder visible in the result.
          if (index < values.size()) {
            out += values[index];
            // Goes on after the brace, so an inserted value is not searched for placeholders
            // itself. "{0}/{1}" with "3" and "10" gives "3/10".
            i = close;
            continue;
          }
        }
      }
    }
    out += pattern[i];
  }
  return out;
}
