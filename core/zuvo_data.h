#pragma once
// The move record of one play: timed commands, and their INI text form.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cell.h"

class TUser;

enum class TCmd_Type : int {
  None = 0,
  Zuvo = 1,       // a pair was joined and removed: Pa, Pb
  MovePa = 2,     // a tile slid from Pa to Pb
  FallStar0 = 3,  // the last of the three stars fell
  FallStar1 = 4,
  FallStar2 = 5,  // the first star fell
  Complete = 6,   // the board was cleared
};

struct TCmd_Data {
  int Idx = 0;
  float Time_Tick = 0.0f;
  TCmd_Type Cmd_Type = TCmd_Type::None;
  TCell Pa;
  TCell Pb;

  friend bool operator==(const TCmd_Data&, const TCmd_Data&) = default;
};

class TZuvo_Data {
 public:
  // The player's own record of the current game, and the challenger's.
  static TZuvo_Data& Instance1();
  static TZuvo_Data& Instance0();

  // The time Complete_Time reports for a record without commands: a play that never ends.
  static constexpr float kNever_Completes = 2147483648.0f;

  const std::vector<TCmd_Data>& Zuvo_Cmd_List() const { return FZuvo_Cmd_List; }

  void Add_Zuvo(float _t, TCell _pa, TCell _pb) { Add(_t, TCmd_Type::Zuvo, _pa, _pb); }
  void Add_MovePa(float _t, TCell _from, TCell _to) { Add(_t, TCmd_Type::MovePa, _from, _to); }
  void Add_FallStar2(float _t) { Add(_t, TCmd_Type::FallStar2, {}, {}); }
  void Add_FallStar1(float _t) { Add(_t, TCmd_Type::FallStar1, {}, {}); }
  void Add_FallStar0(float _t) { Add(_t, TCmd_Type::FallStar0, {}, {}); }
  void Add_Complete(float _t) { Add(_t, TCmd_Type::Complete, {}, {}); }
  void Clear() { FZuvo_Cmd_List.clear(); }

  std::string Encode_Data() const;
  // Replaces the commands with those of the text; null, empty or malformed text
  // gives an empty record or zero fields, never a failure.
  void Decode_Data(const std::optional<std::string>& _str);

  float Complete_Time() const {
    return FZuvo_Cmd_List.empty() ? kNever_Completes : FZuvo_Cmd_List.back().Time_Tick;
  }

  std::shared_ptr<TUser> User;

 private:
  void Add(float t, TCmd_Type type, TCell pa, TCell pb) {
    FZuvo_Cmd_List.push_back({static_cast<int>(FZuvo_Cmd_List.size()), t, type, pa, pb});
  }

  std::vector<TCmd_Data> FZuvo_Cmd_List;
};

namespace quellor {
// A float in general form rounded to 7 significant digits, "." as decimal point,
// whatever the locale: 12.5 -> "12.5", 1/3 -> "0.3333333".
std::string FormatFloat7(float value);
// A finite decimal number with "." as decimal point; nothing for anything else.
std::optional<float> ParseFloat(std::string_view text);
}  // namespace quellor
