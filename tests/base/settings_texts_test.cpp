// Stored settings, the login key's protected storage, the language choice and the
// menu texts by number.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/game_data.h"
#include "base/helper.h"
#include "base/text_datas.h"
#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/headless/harness.h"
#include "engine/preferences.h"
#include "engine/protected_storage.h"

namespace {

// Each test gets its own harness, and with it fresh preferences; the checks for absent keys and
// first-run defaults depend on that. The game's singletons reach the settings through the same
// engine, so a test can set a value on one side and read it on the other.
class Settings : public ::testing::Test {
 protected:
  engine::Preferences& Prefs() { return h.GetEngine().Prefs(); }
  // Reads the raw file, so a test sees what was really written and not just what the object holds
  // in memory.
  std::string PreferencesFileText() {
    std::ifstream in(Prefs().File());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  engine::Harness h;
};

struct LanguageCase {
  engine::DeviceLanguage device;
  int code;
  const char* folder;
};

TEST_F(Settings, FirstRunChoosesTheLanguageFromTheDeviceAndStoresIt) {
  const std::vector<LanguageCase> cases = {
      {engine::DeviceLanguage::English, 10, "en_US"},
      {engine::DeviceLanguage::ChineseSimplified, 40, "zh_CN"},
      {engine::DeviceLanguage::ChineseTraditional, 41, "zh_TW"},
      {engine::DeviceLanguage::Chinese, 41, "zh_TW"},
      {engine::DeviceLanguage::Other, 41, "zh_TW"},  // a French device, say
  };
  for (const auto& c : cases) {
    // Makes every round a first run. Without it the code stored in the round before would win over
    // the device's language.
    Prefs().DeleteAll();
    h.GetEngine().Device().SetLanguage(c.device);
    // Asking for the folder is what makes and stores the choice, so this has to come before the
    // look at the preference, whose default of -1 would reveal that nothing was stored.
    EXPECT_EQ(TGameData::Instance().LanguageFolder(), c.folder);
    EXPECT_EQ(Prefs().GetInt("SystemLanguage", -1), c.code);
  }
}

TEST_F(Settings, StoredLanguageSurvivesAChangeOfDeviceLanguage) {
  h.GetEngine().Device().SetLanguage(engine::DeviceLanguage::ChineseSimplified);
  TGameData::Instance().Set_systemLanguage(TGameData::English);
  EXPECT_EQ(TGameData::Instance().systemLanguage(), 10);
  EXPECT_EQ(TGameData::Instance().LanguageFolder(), "en_US");
}

TEST_F(Settings, UnknownStoredCodeShowsTraditionalChineseAndIsKept) {
  Prefs().SetInt("SystemLanguage", 77);
  // The raw code is returned unchanged; only the folder falls back, and reading it must not write
  // the fallback over the stored 77.
  EXPECT_EQ(TGameData::Instance().systemLanguage(), 77);
  EXPECT_EQ(TGameData::Instance().LanguageFolder(), "zh_TW");
  EXPECT_EQ(Prefs().GetInt("SystemLanguage", 0), 77);
}

TEST_F(Settings, LoginKeyLivesInProtectedStorageOnly) {
  TGameData& data = TGameData::Instance();
  EXPECT_EQ(data.Login_Key(), "");
  data.Set_Login_Name("ada@example.com");
  data.Set_Login_Key("271828");
  EXPECT_EQ(data.Login_Name(), "ada@example.com");
  EXPECT_EQ(data.Login_Key(), "271828");
  EXPECT_EQ(h.GetEngine().Secrets().Get("Login_Key"), std::optional<std::string>("271828"));
  // The key must be in none of the readable places: not as a preference, not anywhere in the
  // file's text and not in a log line.
  EXPECT_FALSE(Prefs().HasKey("Login_Key"));
  EXPECT_EQ(PreferencesFileText().find("271828"), std::string::npos);
  for (const auto& line : h.Log()) EXPECT_EQ(line.find("271828"), std::string::npos) << line;
  data.Set_Login_Key("");
  EXPECT_EQ(data.Login_Key(), "");
}

TEST_F(Settings, DisplayAllLevelsIsWrittenAtOnce) {
  EXPECT_FALSE(TGameData::Instance().Display_All_Level_Flag());
  TGameData::Instance().Set_Display_All_Level_Flag(true);
  EXPECT_TRUE(TGameData::Instance().Display_All_Level_Flag());
  // A second object on the same file knows only what is on disk, so a 1 here proves that the
  // setter saved without waiting for a later flush.
  engine::Preferences reread(Prefs().File());
  EXPECT_EQ(reread.GetInt("Display_All_Level_Flag", 0), 1);
}

TEST_F(Settings, AudioFlagsAndVolumesDefaultToOnAndFull) {
  // Has to be checked before the getter runs, because the getter stores its default on the first
  // read.
  EXPECT_FALSE(Prefs().HasKey("Music_Flag"));
  EXPECT_TRUE(THelper::Music_Flag());
  EXPECT_EQ(Prefs().GetInt("Music_Flag", 0), 1) << "stored on first read";
  EXPECT_FLOAT_EQ(THelper::Music_Silder_Volume(), 1);
  EXPECT_FLOAT_EQ(Prefs().GetFloat("Music_Volume", 0), 1);
  EXPECT_TRUE(THelper::Sound_Flag());
  EXPECT_FLOAT_EQ(THelper::Sound_Silder_Volume(), 1);
  EXPECT_EQ(Prefs().GetInt("Sound_Flag", 0), 1);
}

TEST_F(Settings, VolumeIsZeroWhileItsFlagIsOff) {
  // The slider's value and the flag are kept apart: switching off gives a volume of 0 but leaves
  // 0.6 stored, and switching on brings it back.
  THelper::Set_Music_Silder_Volume(0.6f);
  THelper::Set_Music_Flag(false);
  EXPECT_FLOAT_EQ(THelper::Music_Volume(), 0);
  THelper::Set_Music_Flag(true);
  EXPECT_FLOAT_EQ(THelper::Music_Volume(), 0.6f);
  THelper::Set_Sound_Silder_Volume(0.3f);
  THelper::Set_Sound_Flag(false);
  EXPECT_FLOAT_EQ(THelper::Sound_Volume(), 0);
  THelper::Set_Sound_Flag(true);
  EXPECT_FLOAT_EQ(THelper::Sound_Volume(), 0.3f);
  THelper::Set_Sound_Silder_Volume(1.7f);  // stored values are used as they are
  EXPECT_FLOAT_EQ(THelper::Sound_Volume(), 1.7f);
}

TEST_F(Settings, GlobalEffectFactorIsReadOncePerRun) {
  // Set before the first call to soundVolume, which keeps the value it finds; the later 0.9
  // therefore changes the preference but not the result.
  Prefs().SetFloat("Sound", 0.5f);
  EXPECT_FLOAT_EQ(THelper::soundVolume(), 0.5f);
  Prefs().SetFloat("Sound", 0.9f);
  EXPECT_FLOAT_EQ(THelper::soundVolume(), 0.5f);
  EXPECT_FLOAT_EQ(Prefs().GetFloat("Sound", 0), 0.9f) << "never written by the game";
}

TEST_F(Settings, FrameRateIsClampedStoredAndApplied) {
  struct Case {
    int asked, applied;
  };
  // Rates are held between 15 and 60, so 120 becomes 60 and 5 becomes 15. The limits themselves
  // and 30 pass unchanged, and the stored value is the clamped one, not the one asked for.
  for (const Case c : {Case{120, 60}, Case{5, 15}, Case{30, 30}, Case{15, 15}, Case{60, 60}}) {
    // Switched on again in each round, so that the last check shows the setter turning it off
    // every time.
    h.GetEngine().Time().vsync = true;
    THelper::Set_Screen_FrameRate(c.asked);
    EXPECT_EQ(Prefs().GetInt("Screen_FrameRate", 0), c.applied);
    EXPECT_EQ(h.GetEngine().Time().target_frame_rate, c.applied);
    EXPECT_FALSE(h.GetEngine().Time().vsync);
  }
}

// The install's id: made once and kept; the old one (the device's identifier) only for
// an install that logged in before ids were kept.
TEST(DeviceId, MadeOnceKeptPerFolderAndTheOldOneKeptByAnEarlierLogin) {
  struct Case {
    const char* what;
    bool logged_in_before;
    const char* identifier;
    bool is_old_id;
  };
  const Case cases[] = {
      {"a fresh install", false, "0A1B2C3D4E5F", false},
      {"an install that logged in before", true, "0A1B2C3D4E5F", true},
      {"one that logged in before, without an Ethernet address", true, "", false},
  };
  std::vector<std::string> made;
  for (const auto& c : cases) {
    engine::Harness h;
    h.GetEngine().Device().SetIdentifier(c.identifier);
    // A stored Login_Name is what marks an install as one that logged in before.
    if (c.logged_in_before) h.GetEngine().Prefs().SetString("Login_Name", "");
    const std::string id = THelper::Get_Device_ID();
    if (c.is_old_id) {
      EXPECT_EQ(id, c.identifier) << c.what;
    } else {
      // A newly made id is 32 lowercase hexadecimal digits. An earlier login without a device
      // identifier gets one as well, as there is no old id to keep.
      EXPECT_EQ(id.size(), 32u) << c.what;
      EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << c.what;
      made.push_back(id);
    }
    // Kept: the same id at every later call, also once the identifier changed.
    h.GetEngine().Device().SetIdentifier("FFEEDDCCBBAA");
    EXPECT_EQ(THelper::Get_Device_ID(), id) << c.what;
    EXPECT_EQ(h.GetEngine().Secrets().Get("Device_Id"), id) << c.what;
  }
  // The first and third cases made new ids; the second kept the device's and added nothing.
  ASSERT_EQ(made.size(), 2u);
  EXPECT_NE(made[0], made[1]) << "two folders, two players";
}

class Texts : public Settings {};

TEST_F(Texts, NumbersInTheCurrentLanguageAndInitSwitches) {
  TGameData::Instance().Set_systemLanguage(TGameData::Chinese_Traditional);
  TText_Datas::Instance().Init();
  EXPECT_EQ(TText_Datas::Instance().Get_Menu_Text(9), "返回");
  TGameData::Instance().Set_systemLanguage(TGameData::English);
  // Changing the language alone leaves the loaded texts as they are; they are replaced by the next
  // Init.
  EXPECT_EQ(TText_Datas::Instance().Get_Menu_Text(9), "返回") << "until Init";
  TText_Datas::Instance().Init();
  EXPECT_EQ(TText_Datas::Instance().Get_Menu_Text(9), "Back");
  TGameData::Instance().Set_systemLanguage(TGameData::Chinese_Simplified);
  TText_Datas::Instance().Init();
  EXPECT_EQ(TText_Datas::Instance().Get_Menu_Text(9), "返回");
  // Text 9 is the same in both Chinese tables, so a second number is needed to show that the
  // simplified one was loaded.
  EXPECT_EQ(TText_Datas::Instance().Get_Menu_Text(58), "电脑");
}

TEST_F(Texts, BindingNoteBreaksIntoLinesAndTakesThePlayerId) {
  for (int code : {TGameData::English, TGameData::Chinese_Simplified, TGameData::Chinese_Traditional}) {
    TGameData::Instance().Set_systemLanguage(code);
    TText_Datas::Instance().Init();
    const std::string note =
        TText_Datas::With_Line_Breaks(TText_Datas::Format(TText_Datas::Instance().Get_Menu_Text(60), {"12345"}));
    // The stored text marks a break with a backslash and an n. After the conversion there must be
    // a real line break and none of those pairs left, in each language.
    EXPECT_NE(note.find('\n'), std::string::npos) << code;
    EXPECT_EQ(note.find("\\n"), std::string::npos) << code;
    EXPECT_NE(note.find("12345"), std::string::npos) << code;
  }
}

TEST_F(Texts, MissingNumberOrTableGivesEmpty) {
  TGameData::Instance().Set_systemLanguage(TGameData::English);
  TText_Datas::Instance().Init();
  // A number without a text and a negative one both give an empty string, so callers get no error
  // to handle.
  EXPECT_EQ(TText_Datas::Instance().Get_Menu_Text(3), "");
  EXPECT_EQ(TText_Datas::Instance().Get_Menu_Text(-1), "");
}

TEST(TextDatas, LineBreaksAndPlaceholders) {
  EXPECT_EQ(TText_Datas::With_Line_Breaks("a\\nb\\n\\nc"), "a\nb\n\nc");
  EXPECT_EQ(TText_Datas::With_Line_Breaks("no breaks"), "no breaks");
  EXPECT_EQ(TText_Datas::Format("Rank {1} of {0}", {"300", "21"}), "Rank 21 of 300");
  // An index may be used more than once, and one beyond the arguments stays in the text: {2} has
  // no value when only two are given.
  EXPECT_EQ(TText_Datas::Format("{0}{0} {2}", {"x", "y"}), "xx {2}");
  // Braces that do not hold a number are copied as they stand, including one that is never closed.
  EXPECT_EQ(TText_Datas::Format("{a} {} {", {"x"}), "{a} {} {");
  EXPECT_EQ(TText_Datas::Format("", {"x"}), "");
}

}  // namespace
