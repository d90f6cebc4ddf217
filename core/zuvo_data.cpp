/*
 * Turns a play's command list into INI text and back, and holds the two process-wide records.
 * Encode_Data writes each command under its Idx in the section "Data": type, time and, for the two
 * types that carry cells, four coordinates. Decode_Data reads the same layout and sorts the result
 * by Idx. Times pass through FormatFloat7 one way and ParseFloat the other, so a time comes back
 * rounded to 7 significant digits.
 */
#include "core/zuvo_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/float_chars.h"
#include "common/ini_file.h"
#include "common/state_reset.h"
#include "common/text_utf8.h"

namespace quellor {

std::string FormatFloat7(float value) {
  char buffer[32];
  std::string text(buffer, ToCharsGeneral(buffer, buffer + sizeof buffer, value, 7));
  for (char& c : text) {
    if (c == 'e') c = 'E';
  }
  return text;
}

std::optional<float> ParseFloat(std::string_view text) {
  text = utf8::Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // One leading plus has been dropped by now and a second is refused: "+2.5" gives 2.5, "++2.5"
  // gives nothing.
  if (text.empty() || text.front() == '+') return std::nullopt;
  float value = 0.0f;
  const auto [end, ec] = FromChars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text, so "1.5x" is refused rather than read as 1.5.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace quellor

TZuvo_Data& TZuvo_Data::Instance1() {
  static TZuvo_Data record;
  return record;
}

TZuvo_Data& TZuvo_Data::Instance0() {
  static TZuvo_Data record;
  return record;
}

const quellor::StateReset kZuvo_Data_Reset("TZuvo_Data", [] {
  TZuvo_Data::Instance1() = TZuvo_Data();
  TZuvo_Data::Instance0() = TZuvo_Data();
});

std::string TZuvo_Data::Encode_Data() const {
  IniFile ini;
  for (const TCmd_Data& cmd : FZuvo_Cmd_List) {
    std::string value = std::to_string(static_cast<int>(cmd.Cmd_Type));
    value += ',';
    value += quellor::FormatFloat7(cmd.Time_Tick);
    if (cmd.Cmd_Type == TCmd_Type::Zuvo || cmd.Cmd_Type == TCmd_Type::MovePa) {
      for (const int n : {cmd.Pa.x, cmd.Pa.y, cmd.Pb.x, cmd.Pb.y}) {
        value += ',';
        value += std::to_string(n);
      }
    }
    ini.SetKeyValue("Data", std::to_string(cmd.Idx), value);
  }
  return ini.Get_Text();
}

void TZuvo_Data::Decode_Data(const std::optional<std::string>& _str) {
  FZuvo_Cmd_List.clear();
  if (!_str || _str->empty()) return;
  IniFile ini;
  ini.LoadFromText(*_str, false);
  const IniFile::IniSection* section = ini.GetSection("Data");
  if (section == nullptr) return;

  for (const IniFile::IniKey* key : section->Keys()) {
    const std::vector<std::string_view> fields = quellor::SplitCommas(key->Value());
    // A missing or unreadable field counts as 0: "1,12.5,3,4" gives Pa (3, 4) and Pb (0, 0).
    auto int_field = [&](size_t i) {
      return i < fields.size() ? quellor::ParseInt32(fields[i]).value_or(0) : 0;
    };
    TCmd_Data cmd;
    cmd.Idx = quellor::ParseInt32(key->Name()).value_or(0);
    cmd.Cmd_Type = static_cast<TCmd_Type>(int_field(0));
    cmd.Time_Tick = fields.size() > 1 ? quellor::ParseFloat(fields[1]).value_or(0.0f) : 0.0f;
    if (cmd.Cmd_Type == TCmd_Type::Zuvo || cmd.Cmd_Type == TCmd_Type::MovePa) {
      cmd.Pa = {int_field(2), int_field(3)};
      cmd.Pb = {int_field(4), int_field(5)};
    }
    FZuvo_Cmd_List.push_back(cmd);
  }
  // Complete_Time reads the last command, so the order matters: keys 10, 2 end as 2, 10. Commands
  // with equal Idx, such as unreadable names that all became 0, keep the section's order.
  std::stable_sort(FZuvo_Cmd_List.begin(), FZuvo_Cmd_List.end(),
                   [](const TCmd_Data& l, const TCmd_Data& r) { return l.Idx < r.Idx; });
}
