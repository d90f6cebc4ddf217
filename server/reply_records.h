#pragma once
// The records replies carry, made from what storage keeps, and the checks of what
// players send that more than one service needs.

#include <cstdint>
#include <string>
#include <string_view>

#include "net/wire/client_cmds.h"
#include "net/wire/title_cmds.h"
#include "server/service_settings.h"
#include "server/storage.h"

namespace quellor::server {

// "2026-12-23T07:01:07Z": unix seconds as UTC in ISO 8601.
std::string FormatTime(int64_t unix_seconds);

TCmd_User_Data UserData(const Player& player, const ServiceSettings& settings);
TCmd_User_GameData UserGameData(const Player& player);
TCmd_Rank LevelRankRow(const Player& player, int64_t idx, const ServiceSettings& settings);
TCmd_Rank_Win WinRankRow(const Player& player, int64_t idx, const ServiceSettings& settings);

// The e-mail rule the game's login window applies to a login name.
bool IsEmail(std::string_view text);

}  // namespace quellor::server
