// The shipped menu texts: every number the screens use, in all three languages,
// with matching placeholders and line breaks only where a screen turns them into one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/ini_file.h"
#include "common/text_utf8.h"

namespace {

const char* const kLanguages[] = {"en_US", "zh_CN", "zh_TW"};

// Numbers the screens ask for, gaps left out: 3, for example, is not used. A number added to a
// screen must be added here too, or none of the tests below will look at it.
std::vector<int> RequiredNumbers() {
  std::vector<int> n = {1, 2, 4, 6, 7, 17, 18, 19, 20, 22, 23, 24, 26, 51, 58, 100, 101, 102,
                        190, 191, 192};
  // Both ends are included: range(9, 14) adds six numbers.
  auto range = [&](int a, int b) {
    for (int i = a; i <= b; ++i) n.push_back(i);
  };
  range(9, 14);
  range(28, 35);
  range(37, 40);
  range(60, 87);
  range(90, 94);
  range(194, 200);
  range(120, 127);  // options window labels and its refused picture
  return n;
}

// The placeholders each screen fills; every other text has none.
const std::map<int, std::set<std::string>> kPlaceholders = {
    {22, {"{0}", "{1}"}}, {35, {"{0}", "{1}"}}, {40, {"{0}", "{1}", "{2}"}},
    {60, {"{0}"}},        {85, {"{0}"}},        {92, {"{0}"}},
};

// Texts whose screens turn a backslash-n pair into a line break.
const std::set<int> kMultiLine = {60, 74, 75, 85};

// Collects each distinct brace group, so "{0}{0}" gives one entry. Malformed groups such as "{}"
// or "{name}" are collected as well and then fail the comparison with the expected set.
std::set<std::string> PlaceholdersOf(const std::string& text) {
  // Static, so the pattern is compiled once and not for each text.
  static const std::regex braces(R"(\{[^{}]*\})");
  std::set<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), braces); it != std::sregex_iterator(); ++it) {
    out.insert(it->str());
  }
  return out;
}

// Loads the three tables once for the whole suite; the tests only read them through Key, Has and
// Text.
class MenuTexts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* root = std::getenv("QUELLOR_SOURCE_DIR");
    // Without the source folder there is no path to build, and constructing one from a null
    // pointer is undefined.
    ASSERT_NE(root, nullptr) << "QUELLOR_SOURCE_DIR is not set";
    for (const char* lang : kLanguages) {
      const auto file = std::filesystem::path(root) / "assets" / "resources" / "text" / lang / "Text.ini";
      // Binary mode hands the bytes to the parser as stored, with no line-end translation.
      std::ifstream in(file, std::ios::binary);
      ASSERT_TRUE(in) << file;
      std::stringstream text;
      text << in.rdbuf();
      auto ini = std::make_unique<IniFile>();
      ini->LoadFromText(text.str(), false);
      tables_[lang] = std::move(ini);
    }
  }
  // Frees the tables after the last test of the suite rather than at program exit.
  static void TearDownTestSuite() { tables_.clear(); }

  // Null when the section or the number is missing. The language must be one that was loaded,
  // since at() throws for an unknown one.
  static const IniFile::IniKey* Key(const char* lang, int no) {
    const auto* section = tables_.at(lang)->GetSection("Menu");
    return section ? section->GetKey(std::to_string(no)) : nullptr;
  }
  static bool Has(const char* lang, int no) { return Key(lang, no) != nullptr; }
  // A missing number reads as empty text, the same as an empty value; Has tells the two apart.
  static std::string Text(const char* lang, int no) {
    const auto* key = Key(lang, no);
    return key ? key->Value() : std::string();
  }

  static inline std::map<std::string, std::unique_ptr<IniFile>> tables_;
};

// The other tests lean on this one: an absent text has no placeholders, breaks or blanks, so most
// of them would let it pass.
TEST_F(MenuTexts, EveryNumberIsPresentAndNotEmpty) {
  for (const char* lang : kLanguages) {
    for (int no : RequiredNumbers()) {
      EXPECT_TRUE(Has(lang, no)) << lang << " lacks " << no;
      EXPECT_FALSE(Text(lang, no).empty()) << lang << " " << no;
    }
  }
}

TEST_F(MenuTexts, PlaceholdersAreTheOnesTheScreenFills) {
  for (int no : RequiredNumbers()) {
    const auto it = kPlaceholders.find(no);
    // A number not in the map must have no placeholders at all, so a stray "{0}" in an ordinary
    // text fails here.
    const std::set<std::string> expected = it == kPlaceholders.end() ? std::set<std::string>{} : it->second;
    for (const char* lang : kLanguages) {
      EXPECT_EQ(PlaceholdersOf(Text(lang, no)), expected) << lang << " " << no << ": " << Text(lang, no);
    }
  }
}

TEST_F(MenuTexts, LineBreaksOnlyWhereTheScreenMakesThem) {
  for (int no : RequiredNumbers()) {
    for (const char* lang : kLanguages) {
      const std::string text = Text(lang, no);
      // Looks for two characters, a backslash and an n, which is how the file writes a break; a
      // real line feed is not what is searched for.
      const bool has_break = text.find("\\n") != std::string::npos;
      if (!kMultiLine.count(no)) {
        EXPECT_FALSE(has_break) << lang << " " << no;
      }
      // The same number breaks in every language or in none.
      EXPECT_EQ(has_break, Text("en_US", no).find("\\n") != std::string::npos) << lang << " " << no;
    }
  }
}

TEST_F(MenuTexts, NoStrayBlanksAroundTexts) {
  for (int no : RequiredNumbers()) {
    for (const char* lang : kLanguages) {
      const std::string text = Text(lang, no);
      EXPECT_EQ(std::string(quellor::utf8::Trim(text)), text) << lang << " " << no;
    }
  }
}

// The two Chinese tables are not compared with each other, because they may rightly agree: text 9
// is the same in both.
TEST_F(MenuTexts, ChineseTablesAreWrittenInChinese) {
  // A text copied over untranslated would read the same as the English one.
  for (int no : RequiredNumbers()) {
    EXPECT_NE(Text("zh_CN", no), Text("en_US", no)) << no;
    EXPECT_NE(Text("zh_TW", no), Text("en_US", no)) << no;
  }
}

}  // namespace
