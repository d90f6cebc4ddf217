/*
 * Answers the title screen's commands: title figures, level pages, both rankings, item purchases,
 * hint spending, and the start and result of a play. A command's storage work begins by confirming
 * the session, and a storage call that returns false becomes a 503. The commands of a play meet in
 * its ticket: Play_Game creates it, Use_Hint counts shuffles and bombers on it, and
 * Update_LeaderBoard judges the submitted moves against it, closes it and ranks the result. The
 * record functions rebuild a submitted move list in canonical form, and that text is what gets
 * stored and handed to challengers.
 */
#include "server/title_service.h"

#include <algorithm>
#include <cmath>

#include "common/ini_file.h"
#include "common/debug_log.h"
#include "core/zuvo_data.h"
#include "server/reply_records.h"

namespace quellor::server {
namespace {

// Coordinates run from 0 to 9, so "3" and "9" name a cell while "10", "-1" or text does not. A
// true result also tells the caller that both strings parse, which lets it dereference them
// unchecked.
bool IsCell(std::string_view x, std::string_view y) {
  const auto a = ParseInt32(x);
  const auto b = ParseInt32(y);
  return a && b && *a >= 0 && *a < 10 && *b >= 0 && *b < 10;
}

// The rank is asked of storage for each challenger, so it reflects the transaction passed in and
// costs a look-up per player.
TCmd_Challenger Challenger(StorageTx& tx, const Player& p, const ServiceSettings& settings) {
  TCmd_Challenger c;
  c.User_Data = UserData(p, settings);
  c.Level = p.level_top;
  c.Win = p.wins;
  c.Rank = static_cast<int>(tx.LevelRankPosition(p));
  return c;
}

float CompleteTime(const std::string& record_text) {
  TZuvo_Data record;
  record.Decode_Data(record_text);
  return record.Complete_Time();
}

}  // namespace

// Works in two passes. The first puts each "index = type,time,..." line into the slot of its
// index, so lines may come in any order; the second adds the commands in index order to a fresh
// record and encodes that. The sender's own text never leaves this function.
std::optional<SubmittedRecord> ParseSubmittedRecord(const std::string& text, int max_commands) {
  // Checked before parsing, so an oversized text costs no parsing work.
  if (text.size() > kMax_Record_Bytes) return std::nullopt;
  IniFile doc;
  doc.LoadFromText(text, false);
  const auto* section = doc.GetSection("Data");
  if (!section) return std::nullopt;
  const auto keys = section->Keys();
  if (keys.empty() || static_cast<int>(keys.size()) > max_commands) return std::nullopt;
  // With n keys, each index must lie in 0 to n-1 and be taken once, which leaves no slot empty.
  // Keys 0, 1, 3 fail because 3 is not below 3, and 0, 1, 1 fail on the taken slot. The second
  // pass relies on this when it dereferences every command.
  std::vector<std::optional<TCmd_Data>> commands(keys.size());
  for (const auto* key : keys) {
    const auto idx = ParseInt32(key->Name());
    if (!idx || *idx < 0 || *idx >= static_cast<int>(keys.size()) || commands[static_cast<size_t>(*idx)])
      return std::nullopt;
    const auto fields = SplitCommas(key->Value());
    const auto type = ParseInt32(fields[0]);
    if (!type || *type < 1 || *type > 6) return std::nullopt;
    // Types 1 and 2 carry two cells, as in "1,2.5,0,3,4,3" (type, time, first cell, second cell: 6
    // fields). The other types carry only type and time, 2 fields.
    const bool with_cells = *type == 1 || *type == 2;
    if (fields.size() != (with_cells ? 6u : 2u)) return std::nullopt;
    const auto time = ParseFloat(fields[1]);
    // The finite test matters for NaN, which would pass "< 0" here and the order test in the
    // second pass, since comparisons with NaN are false.
    if (!time || !std::isfinite(*time) || *time < 0) return std::nullopt;
    if (with_cells && (!IsCell(fields[2], fields[3]) || !IsCell(fields[4], fields[5]))) return std::nullopt;
    TCmd_Data command;
    command.Time_Tick = *time;
    command.Cmd_Type = static_cast<TCmd_Type>(*type);
    if (with_cells) {
      command.Pa = {*ParseInt32(fields[2]), *ParseInt32(fields[3])};
      command.Pb = {*ParseInt32(fields[4]), *ParseInt32(fields[5])};
    }
    commands[static_cast<size_t>(*idx)] = command;
  }
  TZuvo_Data record;
  float last = 0;
  for (const auto& c : commands) {
    // Times may repeat but not go back: 1.0, 1.0, 2.5 is accepted, 1.0, 0.9 is not.
    if (c->Time_Tick < last) return std::nullopt;
    last = c->Time_Tick;
    switch (c->Cmd_Type) {
      case TCmd_Type::Zuvo: record.Add_Zuvo(c->Time_Tick, c->Pa, c->Pb); break;
      case TCmd_Type::MovePa: record.Add_MovePa(c->Time_Tick, c->Pa, c->Pb); break;
      case TCmd_Type::FallStar0: record.Add_FallStar0(c->Time_Tick); break;
      case TCmd_Type::FallStar1: record.Add_FallStar1(c->Time_Tick); break;
      case TCmd_Type::FallStar2: record.Add_FallStar2(c->Time_Tick); break;
      default: record.Add_Complete(c->Time_Tick); break;
    }
  }
  SubmittedRecord parsed{record.Zuvo_Cmd_List(), record.Encode_Data()};
  // Leaves room for other spacing or number spellings, but not for bulk that the canonical text
  // drops. A record that encodes to 300 bytes may arrive in at most 856.
  if (text.size() > parsed.text.size() * 2 + 256) return std::nullopt;
  return parsed;
}

std::optional<std::string> CanonicalRecord(const std::string& text, int max_commands) {
  auto parsed = ParseSubmittedRecord(text, max_commands);
  if (!parsed) return std::nullopt;
  return std::move(parsed->text);
}

bool IsWellFormedRecord(const std::string& text, int max_commands) {
  return ParseSubmittedRecord(text, max_commands).has_value();
}

// Storage is abstract, so storage_ can only refer to the caller's object, which must outlive the
// service. The referee takes its two link limits from the settings here, at construction.
TTitle_Service::TTitle_Service(Storage& storage, LevelCatalogue& catalogue,
                               const ServiceSettings& settings, Clock clock)
    : storage_(storage), catalogue_(catalogue), settings_(settings), clock_(std::move(clock)),
      referee_(catalogue, settings.min_link_seconds, settings.max_links_per_second) {}

// Both boards rank the same players, so one count fills both totals. Being a template, it serves
// the title reply and the result reply alike.
template <class TRet>
void TTitle_Service::FillRanking(const Player& player, const RankFigures& ranks, TRet& ret) {
  const auto total = static_cast<int>(ranks.count);
  ret.Total_LeaderBoard_User_Count = total;
  ret.Owner_LeaderBoard_User_Data = LevelRankRow(player, ranks.level_position, settings_);
  ret.Total_LeaderBoard_User_Win_Count = total;
  ret.Owner_LeaderBoard_User_Win_Data = WinRankRow(player, ranks.win_position, settings_);
}

CommandResult TTitle_Service::Title_Data(const TReq_Title_Data&, const CommandContext& ctx) {
  TRet_Title_Data ret;
  const bool ok = storage_.ReadOne([&](StorageTx& tx) {
    ctx.ConfirmSession(tx);
    auto figures = tx.TitleFiguresOf(ctx.player_id, kPage_Size);
    // Throwing makes the storage call return false, so an unknown player is answered with the same
    // 503 as a failed database.
    if (!figures) throw StorageError("no such player");
    FillRanking(figures->player, figures->ranks, ret);
    // Rounds up so that a partly filled last page counts: if a page held 20 levels, 41 levels
    // would give (41 + 19) / 20 = 3 pages.
    const int pages = (catalogue_.Level_Count() + kPage_Size - 1) / kPage_Size;
    std::vector<TCmd_Level_Page_Data> list(static_cast<size_t>(pages));
    // Storage leaves out pages without a cleared level, so every page gets its number first and
    // the counts are laid over them. Counts for pages beyond the catalogue are dropped.
    for (int p = 0; p < pages; ++p) list[static_cast<size_t>(p)].Page = p;
    for (const auto& count : figures->pages)
      if (count.page >= 0 && count.page < pages) list[static_cast<size_t>(count.page)].Level_Pass_CC = count.cleared;
    ret.Level_Page_Data_ary = std::move(list);
  });
  if (!ok) return CommandResult::Refuse(503, "database unavailable");
  ret.Total_Level_Count = catalogue_.Level_Count();
  ret.Title_Memo = settings_.title_memo;
  return CommandResult::Reply(std::move(ret));
}

// A page outside the catalogue is no error: it is answered with four empty arrays and without a
// storage call.
CommandResult TTitle_Service::Level_Page_Data(const TReq_Level_Page_Data& req, const CommandContext& ctx) {
  TRet_Level_Page_Data ret;
  ret.Page = req.Page;
  std::vector<int> unlocked, stars, winner;
  std::vector<float> times;
  // Computed in 64 bits because the page number comes from the request and the product could
  // overflow an int. The clamp then brings the value back into int range before the cast.
  const int64_t first64 = static_cast<int64_t>(req.Page) * kPage_Size + 1;
  const int first = static_cast<int>(std::clamp<int64_t>(first64, 1, catalogue_.Level_Count() + 1));
  const int last = std::min(first + kPage_Size - 1, catalogue_.Level_Count());
  if (req.Page >= 0 && first64 <= catalogue_.Level_Count()) {
    std::vector<LevelProgress> rows;
    if (!storage_.ReadOne([&](StorageTx& tx) {
          ctx.ConfirmSession(tx);
          // Starts one level before the page, since whether the page's first level is unlocked
          // depends on the level before it.
          rows = tx.ProgressRange(ctx.player_id, first - 1, last);
        }))
      return CommandResult::Refuse(503, "database unavailable");
    // Slot 0 holds level first - 1, hence the two extra places. For levels 21 to 40 there are 21
    // slots, with level 20 in slot 0 and level 40 in slot 20. The indexing relies on ProgressRange
    // returning only levels of the range asked for.
    std::vector<std::optional<LevelProgress>> by_level(static_cast<size_t>(last - first + 2));
    for (const auto& r : rows) by_level[static_cast<size_t>(r.level - (first - 1))] = r;
    for (int level = first; level <= last; ++level) {
      const auto& mine = by_level[static_cast<size_t>(level - first + 1)];
      const auto& before = by_level[static_cast<size_t>(level - first)];
      // A level is open when it is level 1, already cleared, or follows a cleared one.
      unlocked.push_back(level == 1 || mine || before ? 1 : 0);
      stars.push_back(mine ? mine->stars : 0);
      times.push_back(mine ? static_cast<float>(mine->best_time) : 0.0f);
      winner.push_back(mine && mine->won ? 1 : 0);
    }
  }
  ret.Unlocked_ary = std::move(unlocked);
  ret.Star_ary = std::move(stars);
  ret.Play_Time_ary = std::move(times);
  ret.Winner_ary = std::move(winner);
  return CommandResult::Reply(std::move(ret));
}

// A negative index, or one with nobody at it, still gets a normal reply, only without a row. The
// session is confirmed before the index is looked at.
CommandResult TTitle_Service::LeaderBoard_Data(const TReq_LeaderBoard_Data& req, const CommandContext& ctx) {
  TRet_LeaderBoard_Data ret;
  ret.Idx = req.Idx;
  const bool ok = storage_.ReadOne([&](StorageTx& tx) {
    ctx.ConfirmSession(tx);
    if (req.Idx < 0) return;
    if (auto p = tx.LevelRankAt(req.Idx)) ret.Rank_Data = LevelRankRow(*p, req.Idx, settings_);
  });
  if (!ok) return CommandResult::Refuse(503, "database unavailable");
  return CommandResult::Reply(std::move(ret));
}

CommandResult TTitle_Service::LeaderBoard_Data1(const TReq_LeaderBoard_Data1& req, const CommandContext& ctx) {
  TRet_LeaderBoard_Data1 ret;
  ret.Idx = req.Idx;
  const bool ok = storage_.ReadOne([&](StorageTx& tx) {
    ctx.ConfirmSession(tx);
    if (req.Idx < 0) return;
    if (auto p = tx.WinRankAt(req.Idx)) ret.Rank_Data = WinRankRow(*p, req.Idx, settings_);
  });
  if (!ok) return CommandResult::Refuse(503, "database unavailable");
  return CommandResult::Reply(std::move(ret));
}

// For submissions refused outright with a 400. A well-formed result that fails its time check or
// replay calls on_refused_record_ directly instead, and its sender still gets the rankings.
CommandResult TTitle_Service::RefuseRecord(const std::string& reason) {
  if (on_refused_record_) on_refused_record_(reason);
  return CommandResult::Refuse(400, reason);
}

// Runs in four steps: read the open ticket, judge the play without holding a transaction, write
// the result if the ticket is unchanged, then read the positions. An unfair play closes its ticket
// and changes nothing else.
CommandResult TTitle_Service::Update_LeaderBoard(const TReq_Update_LeaderBoard& req,
                                                   const CommandContext& ctx) {
  if (!catalogue_.Contains(req.Level)) return RefuseRecord("result for a level that does not exist");
  if (req.Star < 0 || req.Star > 3) return RefuseRecord("result with stars outside 0 to 3");
  if (!std::isfinite(req.Play_Time) || req.Play_Time <= 0 || req.Play_Time > 1e7f)
    return RefuseRecord("result with an impossible play time");
  if (req.Game_State != 0 && req.Game_State != 1) return RefuseRecord("result with an unknown game state");
  // Parsed here once: the referee judges these commands, and their text is what is
  // stored and handed to challengers.
  const auto record = req.Game_Data ? ParseSubmittedRecord(*req.Game_Data, kMax_Record_Commands) : std::nullopt;
  if (!record) return RefuseRecord("result with a malformed move record");

  // The replay runs outside the writers' transaction; the ticket it was judged by
  // must still be the open one when the result is written.
  std::optional<PlayTicket> judged;
  bool fair = false;
  if (!storage_.ReadOne([&](StorageTx& tx) {
        ctx.ConfirmSession(tx);
        judged = tx.OpenTicket(ctx.player_id, req.Level);
      }))
    return CommandResult::Refuse(503, "database unavailable");
  const int64_t now = clock_();
  // The claimed time cannot exceed the time since the ticket was issued plus the slack: issued at
  // 1000, submitted at 1060 with a slack of 5, at most 65 seconds are accepted. Beyond that, fair
  // stays false and the replay is skipped.
  if (judged && req.Play_Time > static_cast<float>(now - judged->issued_at + settings_.play_time_slack_seconds)) {
    quellor::DebugLog("result refused: player " + std::to_string(ctx.player_id) + ", level " +
                      std::to_string(req.Level) + ": " + std::to_string(req.Play_Time) + " s played " +
                      std::to_string(now - judged->issued_at) + " s after the play was asked for");
    if (on_refused_record_) on_refused_record_("result with more time than its play had");
  } else if (judged) {
    const ReplayResult replayed = referee_.Judge(*judged, record->commands, req.Star, req.Play_Time);
    fair = replayed.Ok();
    if (!fair && on_refused_record_) on_refused_record_(std::string("replay: ") + ReplayFaultName(replayed.fault));
  }

  TRet_Update_LeaderBoard ret;
  // The player's rows as written; their positions are read after the commit, so that
  // the writers' turn (shared by every process on PostgreSQL) is not spent on them.
  std::optional<Player> ranked;
  const bool ok = storage_.Write([&](StorageTx& tx) {
    ctx.ConfirmSession(tx);
    auto player = tx.FindPlayer(ctx.player_id);
    if (!player) throw StorageError("no such player");
    // Set before the early returns below, so that a result which is not ranked is still answered
    // with the player's current places.
    ranked = *player;
    const auto ticket = tx.OpenTicket(player->id, req.Level);
    // Use_Hint may add a shuffle or bomber between the judging and this write, so the same id is
    // not enough: the verdict holds only for the purchase counts it was reached with. On a
    // mismatch the ticket stays open.
    if (!ticket || !judged || ticket->id != judged->id || ticket->shuffles != judged->shuffles ||
        ticket->bombers != judged->bombers) {
      if (on_refused_record_) on_refused_record_("result without its open play");
      quellor::DebugLog("result: player " + std::to_string(player->id) + " has no open play of level " +
                        std::to_string(req.Level) + " as judged; nothing ranked");
      return;
    }
    tx.CloseTicket(ticket->id);
    // Refused (and logged) by the referee: the play is over, nothing of it is kept.
    if (!fair) return;
    const double time = req.Play_Time;
    // A win counts once per level and challenger: beating the same record (or a player
    // without one) again adds nothing to the win ranking. Against a record it is earned
    // only by a play that completed strictly sooner than that record, whatever the
    // submission says; a slower or equal play is ranked as an ordinary one.
    bool earned = ticket->state == 4;
    if (ticket->state == 3) {
      const auto against = tx.GetRecord(ticket->challenger_id, req.Level);
      // A record's completion time is its last command's (a parsed record has one).
      earned = against && record->commands.back().Time_Tick < CompleteTime(against->game_data);
    }
    // AddChallengeWin records the win as it answers, so it comes last and runs only when every
    // other condition holds.
    const bool won = req.Game_State == 1 && earned && ticket->challenger_id != player->id &&
                     tx.AddChallengeWin(player->id, req.Level, ticket->challenger_id);
    auto progress = tx.GetProgress(player->id, req.Level).value_or(LevelProgress{req.Level, 0, 0, false});
    // A best time of 0 means none yet. Stars and time improve separately: 3 stars in 50 s followed
    // by 1 star in 40 s leaves 3 stars and 40 s.
    const bool better_time = progress.best_time <= 0 || time < progress.best_time;
    progress.stars = std::max(progress.stars, req.Star);
    if (better_time) progress.best_time = time;
    progress.won = progress.won || won;
    tx.PutProgress(player->id, progress);
    const auto best = tx.GetRecord(player->id, req.Level);
    if (!best || time < best->play_time) tx.PutRecord({player->id, req.Level, record->text, time, now});

    // The copy shows whether the new sums differ. SumProgress has to follow PutProgress to count
    // this play, and the reach time moves only with a changed figure, so replaying a level without
    // improvement keeps the earlier date.
    const Player before = *player;
    tx.SumProgress(*player);
    if (player->stars_total != before.stars_total || player->level_top != before.level_top ||
        player->time_total != before.time_total)
      player->level_reach_at = now;
    if (won) {
      ++player->wins;
      player->win_time += time;
      player->win_reach_at = now;
    }
    tx.UpdatePlayer(*player);
    ranked = *player;
  });
  if (!ok || !ranked || !storage_.ReadOne([&](StorageTx& tx) { FillRanking(*ranked, tx.RanksOf(*ranked), ret); }))
    return CommandResult::Refuse(503, "database unavailable");
  return CommandResult::Reply(std::move(ret));
}

CommandResult TTitle_Service::Buy_Item(const TReq_Buy_Item& req, const CommandContext& ctx) {
  const std::string item = req.Item_Type.value_or("");
  const int64_t now = clock_();
  TRet_Buy_Item ret;
  ret.Item_Type = item;
  ret.Item_No_ary = std::vector<int>{};
  const bool ok = storage_.Write([&](StorageTx& tx) {
    ctx.ConfirmSession(tx);
    auto p = tx.FindPlayer(ctx.player_id);
    if (!p) throw StorageError("no such player");
    if (item == "Free_Hints") {
      // Whole days since the epoch, so the allowance renews at midnight UTC: 172799 is in day 1,
      // 172800 in day 2.
      const int64_t today = now / 86400;
      if (p->free_hint_day != today) {
        p->free_hint_day = today;
        p->free_hint_count = 0;
      }
      // Once the day's allowance is used up, the reply simply shows the unchanged hint count.
      if (p->free_hint_count < settings_.free_hints_per_day) {
        ++p->free_hint_count;
        p->hints += settings_.free_hints_grant;
      }
    } else if (item == "Free_Remove_AD") {
      // The period runs from now and is not added to what remains; the maximum keeps a later end
      // already granted. With now 1000 and a grant of 600, an end of 2000 stays 2000.
      p->remove_ad_time = std::max(p->remove_ad_time, now + settings_.remove_ad_seconds);
      p->remove_ad_day = 1;
    }
    // "Remove_AD" is paid and not sold here; other items are unknown: nothing changes.
    tx.UpdatePlayer(*p);
    ret.Remove_AD_Flag = p->remove_ad_flag;
    ret.Remove_AD_Time = p->remove_ad_time;
    ret.Hints = p->hints;
  });
  if (!ok) return CommandResult::Refuse(503, "database unavailable");
  return CommandResult::Reply(std::move(ret));
}

CommandResult TTitle_Service::Use_Hint(const TReq_Use_Hint& req, const CommandContext& ctx) {
  // A negative amount would pass the balance test below and add hints when subtracted.
  if (req.Use_Hint <= 0 || req.Use_Hint > 1000) return CommandResult::Refuse(400, "hint spending out of range");
  TRet_Use_Hint ret;
  const bool ok = storage_.Write([&](StorageTx& tx) {
    ctx.ConfirmSession(tx);
    auto p = tx.FindPlayer(ctx.player_id);
    if (!p) throw StorageError("no such player");
    // With too few hints nothing is spent and the purchase is not counted on the ticket; the reply
    // carries the unchanged balance.
    if (p->hints >= req.Use_Hint) {
      p->hints -= req.Use_Hint;
      tx.UpdatePlayer(*p);
      // A shuffle or a bomber changes the board; the replay of the play allows for it.
      if (req.Use_Hint == 5 || req.Use_Hint == 10)
        tx.AddTicketPurchase(p->id, req.Use_Hint == 5 ? 1 : 0, req.Use_Hint == 10 ? 1 : 0);
    }
    ret.Hints = p->hints;
  });
  if (!ok) return CommandResult::Refuse(503, "database unavailable");
  return CommandResult::Reply(std::move(ret));
}

// Challenger_Id -1 plays alone, 0 asks for a list of challengers, and a positive id plays against
// that player. Cmd_State stays 0 when no play starts, is 1 when the player must choose, and
// otherwise equals the state of the new ticket.
CommandResult TTitle_Service::Play_Game(const TReq_Play_Game& req, const CommandContext& ctx) {
  if (req.Challenger_Id < -1) return CommandResult::Refuse(400, "play with an unknown challenger kind");
  // A level's text is made once; making it outside the transaction keeps writers short.
  if (req.Level > 0) catalogue_.Level_Text(req.Level);
  const int64_t now = clock_();
  TRet_Play_Game ret;
  ret.Cmd_State = 0;
  ret.Level = req.Level;
  ret.Data = std::string();
  ret.Challenger_User_Data_ary = std::vector<TCmd_Challenger>{};
  ret.Challenger_Game_Data = std::string();
  // The challengers shown; their rows and positions are read after the commit, as the
  // rankings stand then.
  std::vector<int64_t> shown;
  const bool ok = storage_.Write([&](StorageTx& tx) {
    ctx.ConfirmSession(tx);
    // Starts the list afresh, so the work gives the same outcome if it is run again.
    shown.clear();
    int level = req.Level;
    // Level 0 asks for the next level to clear. The minimum covers a player who has cleared
    // everything: with 100 levels, 101 becomes 100.
    if (level == 0) level = std::min(tx.NextUnclearedLevel(ctx.player_id), catalogue_.Level_Count());
    ret.Level = level;
    if (!catalogue_.Contains(level)) return;
    int state = 2;
    int64_t challenger = 0;
    if (req.Challenger_Id == 0) {
      // When nobody else has a record of the level, there is nothing to choose and the play starts
      // at once as one alone, in state 2.
      shown = tx.RecordHolders(level, ctx.player_id, kMax_Challengers);
      if (!shown.empty()) {
        ret.Cmd_State = 1;  // the player chooses; the choice comes as a new play
        return;
      }
    } else if (req.Challenger_Id > 0) {
      // Oneself is no challenger: refused like an id of nobody, so no win is farmed.
      if (req.Challenger_Id == ctx.player_id) return;
      // Peeked rather than found, so this write does not claim another player's row.
      auto opponent = tx.PeekPlayer(req.Challenger_Id);
      if (!opponent) return;  // nobody to play against: refused
      challenger = opponent->id;
      if (auto record = tx.GetRecord(opponent->id, level)) {
        state = 3;
        shown = {opponent->id};
        ret.Challenger_Game_Data = record->game_data;
      } else {
        state = 4;
      }
    }
    // Fetched before the ticket is created, so no ticket is issued for a level whose text cannot
    // be had.
    auto text = catalogue_.Level_Text(level);
    if (!text) {
      shown.clear();
      return;
    }
    // The leading 0 is the id, which the reply does not carry: the result finds its ticket by
    // player and level. The issue time is what the submitted play time is later measured against.
    tx.CreateTicket({0, ctx.player_id, level, challenger, state, now});
    ret.Cmd_State = state;
    ret.Data = std::move(*text);
  });
  if (!ok) return CommandResult::Refuse(503, "database unavailable");
  // Uses Read because each challenger takes more than one statement. A player no longer found is
  // left out of the list.
  if (!shown.empty() && !storage_.Read([&](StorageTx& tx) {
        ret.Challenger_User_Data_ary->clear();
        for (int64_t id : shown)
          if (auto p = tx.FindPlayer(id)) ret.Challenger_User_Data_ary->push_back(Challenger(tx, *p, settings_));
      }))
    return CommandResult::Refuse(503, "database unavailable");
  return CommandResult::Reply(std::move(ret));
}

}  // namespace quellor::server
