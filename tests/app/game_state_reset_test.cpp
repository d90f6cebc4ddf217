// One reset for all game state: every singleton, shared record and static field of
// the game is registered, and ResetAllState() brings each back to the start of a run.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/game_data.h"
#include "base/helper.h"
#include "base/message_toast.h"
#include "base/text_datas.h"
#include "common/state_reset.h"
#include "core/zuvo.h"
#include "core/zuvo_data.h"
#include "engine/audio_system.h"
#include "engine/headless/harness.h"
#include "net/client.h"
#include "net/event_args.h"
#include "net/leaderboard_datas.h"
#include "net/level_datas.h"
#include "net/net_glue.h"
#include "net/send_cmd.h"
#include "net/title_client.h"
#include "net/user.h"
#include "tests/rooms/source_tree.h"

namespace {

// One piece of state, with a way to spoil it and a way to tell that it is back at its start. The
// test calls clean() on both sides of the reset, so dirty() has to leave values that clean() can
// tell from the starting ones.
struct StateCase {
  const char* name;  // as registered
  std::function<void()> dirty;
  std::function<bool()> clean;
};

// Owner under which the TEventArgs case adds its listener. It lives at namespace scope because the
// listener stays registered after the case's lambda has returned, until the reset.
const engine::Trackable kListener;
// Address of the glue that the TNet_Glue case installed. It is only compared, never dereferenced,
// so it may outlive the object it points to.
TMemory_Net_Glue* Installed_Glue = nullptr;

// The lambdas capture nothing and reach the state through singletons and statics, so a copied case
// still acts on the same state. Where clean() joins several fields with &&, its being false after
// dirty() shows that at least one field changed, while its being true after the reset needs every
// one of them back. A new field therefore needs a dirty value that differs from its starting one.
std::vector<StateCase> Cases() {
  return {
      {"TZuvo", [] { TZuvo::Instance().Pa_ary = {{1, 2}, {3, 4}}; TZuvo::Instance().Png_Url = "p.png"; },
       [] { return TZuvo::Instance().Pa_ary.empty() && TZuvo::Instance().Png_Url.empty(); }},
      {"TZuvo_Data",
       [] {
         // The two instances get a command each, so a reset that empties the list of only one of
         // them fails the check.
         TZuvo_Data::Instance1().Add_Complete(3);
         TZuvo_Data::Instance0().Add_FallStar2(1);
         TZuvo_Data::Instance0().User = std::make_shared<TUser>();
       },
       [] {
         return TZuvo_Data::Instance1().Zuvo_Cmd_List().empty() && TZuvo_Data::Instance0().Zuvo_Cmd_List().empty() &&
                !TZuvo_Data::Instance0().User;
       }},
      {"TClient", [] { TClient::Instance().FBinding_Account = "FacebookPlayer"; TClient::Instance().Binding_UID = "u"; },
       [] { return TClient::Instance().FBinding_Account.empty() && TClient::Instance().Binding_UID.empty(); }},
      {"TTitle_Client",
       [] {
         TTitle_Client::Instance().Title_Memo = "memo";
         TTitle_Client::Instance().Set_User_Rank(5, 2);
         TTitle_Client::Instance().Play_Game_Cmd_State = quellor::wire::PlayGameState::AgainstChallenger;
       },
       [] {
         // The starting state to return to is Refused, and a user without a rank reads as 0, which
         // is why dirty() sets AgainstChallenger and rank 2.
         auto& t = TTitle_Client::Instance();
         return t.Title_Memo.empty() && t.Get_User_Rank(5) == 0 && t.Play_Game_Cmd_State == quellor::wire::PlayGameState::Refused;
       }},
      {"TUsers", [] { TUsers::Instance().Add(42); TUsers::Instance().Hints = 9; },
       [] { return !TUsers::Instance().Get(42) && TUsers::Instance().Hints == 0; }},
      {"TLeaderBoard_Datas", [] { TLeaderBoard_Datas::Instance().Total_CC(30); },
       [] { return TLeaderBoard_Datas::Instance().Total_CC() == 0; }},
      {"TLeaderBoard_Win_Datas", [] { TLeaderBoard_Win_Datas::Instance().Total_CC(30); },
       [] { return TLeaderBoard_Win_Datas::Instance().Total_CC() == 0; }},
      {"TLevel_Datas", [] { TLevel_Datas::Instance().Total_CC(12); },
       [] { return TLevel_Datas::Instance().Total_CC() == 0; }},
      {"TLevel_Page_Datas", [] { TLevel_Page_Datas::Instance().Level_Pass_CC = 7; },
       [] { return TLevel_Page_Datas::Instance().Level_Pass_CC == 0; }},
      {"TEventArgs",
       [] {
         // Nothing in the test delivers queued events between here and the reset, so the event is
         // still waiting when clean() looks.
         TEventArgs::EventQueue().emplace_back(TEventArgs::IDs::Ret_Login);
         TEventArgs::Add_OnEventArgs(&kListener, [](const TEventArgs&) {});
       },
       [] { return TEventArgs::EventQueue().empty() && TEventArgs::Listener_Count() == 0; }},
      {"TSend_Cmd",
       [] {
         TSend_Cmd::Session_Id() = "S-1";
         TSend_Cmd::Settings().JSON_Server_Url = "https://games.example/";
       },
       [] { return !TSend_Cmd::Is_Login() && TSend_Cmd::Settings().JSON_Server_Url.empty(); }},
      {"TNet_Glue",
       [] {
         auto glue = std::make_shared<TMemory_Net_Glue>();
         Installed_Glue = glue.get();
         TNet_Glue::Set_Current(glue);
       },
       [] { return &TNet_Glue::Current() != Installed_Glue; }},
      {"THelper settings", [] { THelper::mLoaded = true; THelper::mGlobalVolume = 0.25f; },
       [] { return !THelper::mLoaded && THelper::mGlobalVolume == 1; }},
      {"THelper audio", [] { THelper::FMusic_name = "Bgm/Title"; THelper::FPauseMusic = true; },
       [] { return THelper::FMusic_name.empty() && !THelper::FPauseMusic; }},
      {"THelper ads",
       [] {
         THelper::Remove_AD_Flag0 = true;
         THelper::Remove_AD_Time = 99;
         THelper::FNotch_Flag = 1;
         THelper::Show_AdMob_Banner_Flag = true;
         THelper::Development_Environment = true;
         THelper::Ad_Settings.banner_unit_id = "banner";
         THelper::ADMOB_REWARDEDVIDEO_UNIT_ID = "video";
       },
       [] {
         // FNotch_Flag starts a run at -1, not 0, so a reset that merely zeroed the fields would
         // fail here.
         return !THelper::Remove_AD_Flag0 && THelper::Remove_AD_Time == 0 &&
                THelper::FNotch_Flag == -1 && !THelper::Show_AdMob_Banner_Flag &&
                !THelper::Development_Environment && THelper::Ad_Settings.banner_unit_id.empty() &&
                THelper::ADMOB_REWARDEDVIDEO_UNIT_ID.empty();
       }},
      {"AudioListener", [] { engine::AudioListener::SetVolume(0.5f); engine::AudioListener::SetPaused(true); },
       [] { return engine::AudioListener::Volume() == 1 && !engine::AudioListener::Paused(); }},
  };
}

// What the game's sources say must be reset, read from them: every reset they
// register, and every singleton they define.
struct TSource_State {
  // Repeats are kept, as the number of entries is compared with the number of registered resets.
  std::vector<std::string> resets;      // registered names, as written
  std::vector<std::string> singletons;  // types with an Instance() that returns a reference
};

// The scan goes line by line, so a registration is found only when its type, variable and quoted
// name share a line, and a definition only when its opening brace is on the line of its signature.
TSource_State Read_Sources() {
  // Captures the quoted name after the variable: StateReset r{"THelper ads" gives THelper ads.
  static const std::regex reset(R"re(StateReset\s+\w+\s*[({]\s*"([^"]+)")re");
  // Instance\w* also takes numbered accessors such as Instance0() and Instance1().
  static const std::regex defined(R"((\w+)&\s+(\w+)::Instance\w*\(\)\s*\{)");
  static const std::regex inline_defined(R"(static\s+(\w+)&\s+Instance\w*\(\)\s*\{)");
  TSource_State found;
  const std::filesystem::path root = rooms::SourceDir();
  for (const std::string& file : rooms::ShippedSources(root)) {
    // The code only: a comment that shows how to register is not a registration.
    std::istringstream code(rooms::WithoutComments(rooms::ReadText(root / file), false));
    // The matches point into line, so each name is copied into a result before the next line is
    // read.
    std::smatch m;
    for (std::string line; std::getline(code, line);) {
      if (line.find("StateReset") != std::string::npos && std::regex_search(line, m, reset))
        found.resets.push_back(m[1]);
      if (line.find("Instance") == std::string::npos) continue;
      // The return type has to be the class itself; an Instance() that hands out some other type
      // is not counted as that class's singleton.
      if (std::regex_search(line, m, defined) && m[1] == m[2]) found.singletons.push_back(m[1]);
      if (std::regex_search(line, m, inline_defined)) found.singletons.push_back(m[1]);
    }
  }
  // std::unique drops only neighbours that are equal, so the sort comes first. A type with both
  // Instance0() and Instance1() is found twice and kept once.
  std::sort(found.singletons.begin(), found.singletons.end());
  found.singletons.erase(std::unique(found.singletons.begin(), found.singletons.end()), found.singletons.end());
  return found;
}

TEST(GameStateReset, EverySingletonAndSharedRecordIsRegistered) {
  const TSource_State sources = Read_Sources();
  // With empty lists the loops below would check nothing and pass, so a failed scan has to stop
  // the test here.
  ASSERT_GT(sources.resets.size(), 10u) << "the sources were not found";
  ASSERT_GT(sources.singletons.size(), 10u);
  const auto names = quellor::RegisteredStateResets();
  // Each reset written in the sources runs once: a registration the linker left out
  // (an object file nothing else pulls in) or one registered twice shows here.
  for (const std::string& name : sources.resets)
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
  // Once each written name is known to be registered exactly once, equal sizes leave no room for
  // others: 20 written and 21 registered would mean one name from elsewhere.
  EXPECT_EQ(names.size(), sources.resets.size()) << "a reset registered outside the game's rooms";
  // Singletons that keep nothing of a run.
  const std::vector<std::string> stateless = {
      "TPicture_Worker",  // a decoding thread; its queue empties with each job
  };
  for (const std::string& type : sources.singletons) {
    if (std::find(stateless.begin(), stateless.end(), type) != stateless.end()) continue;
    // A type may split its state over several resets, as "THelper settings" and "THelper audio"
    // do. The blank or :: after the type name keeps a longer name from counting: "TUsers" does not
    // cover a type TUser.
    const bool registered = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
      return name == type || name.starts_with(type + " ") || name.starts_with(type + "::");
    });
    EXPECT_TRUE(registered) << type << " defines a singleton without a reset";
  }
}

TEST(GameStateReset, ResetAllStateCleansWhatEveryPieceHeld) {
  const auto cases = Cases();
  // Every case is dirtied before the single reset, so the reset meets all the state spoiled at
  // once.
  for (const auto& c : cases) {
    c.dirty();
    // Without this check, a case whose dirty() changes nothing would pass after the reset and
    // prove nothing.
    EXPECT_FALSE(c.clean()) << c.name << ": the case does not dirty it";
  }
  quellor::ResetAllState();
  for (const auto& c : cases) EXPECT_TRUE(c.clean()) << c.name;
}

TEST(GameStateReset, TheMenuTextsAreLoadedAnewInTheLanguageOfTheNextRun) {
  engine::HarnessOptions options;
  options.real_fonts = false;
  engine::Harness h(options);
  TGameData::Instance().Set_systemLanguage(TGameData::Chinese_Traditional);
  // This first read loads the texts in Chinese. The same entry is read throughout, so only the
  // language of the loaded table can change the answer.
  EXPECT_EQ(TText_Datas::Instance().Get_Menu_Text(2), "確定");
  TGameData::Instance().Set_systemLanguage(TGameData::English);
  // The old text has to be seen here first: if the table followed the language at once, the "OK"
  // below would say nothing about the reset.
  EXPECT_EQ(TText_Datas::Instance().Get_Menu_Text(2), "確定") << "kept until Init";
  quellor::ResetAllState();
  EXPECT_EQ(TText_Datas::Instance().Get_Menu_Text(2), "OK");
}

}  // namespace
