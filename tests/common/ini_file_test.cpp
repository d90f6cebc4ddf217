/*
 * Feeds small INI texts to IniFile and compares what its sections, keys and typed getters give
 * back. One table of cases covers how a single line is split into key and value; the separate
 * tests cover headers, merging, case folding, defaults, integer parsing and the exact text written
 * out. Each test builds its own IniFile, so nothing carries over between them and their order does
 * not matter.
 */
#include "common/ini_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LineCase {
  const char* name;
  std::string text;  // the body of section [S]
  const char* key;
  // When false, the test stops at the missing key and never compares value, so such rows leave
  // value empty.
  bool present;
  const char* value;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }


class IniLineRules : public testing::TestWithParam<LineCase> {};

TEST_P(IniLineRules, ReadsKeyAsWritten) {
  const LineCase& c = GetParam();
  IniFile ini;
  // The section name needs more than one character: a header such as [S] opens no section, and
  // each case would then stop at the null check below.
  ini.LoadFromText("[Sec]\n" + c.text, false);
  const IniFile::IniSection* section = ini.GetSection("Sec");
  ASSERT_NE(section, nullptr);
  const IniFile::IniKey* key = section->GetKey(c.key);
  // Presence is compared both ways, so a key that turns up where the row forbids it fails as well.
  ASSERT_EQ(key != nullptr, c.present) << c.name;
  if (key != nullptr) {
    EXPECT_EQ(key->Value(), c.value) << c.name;
  }
}

// The first '=' splits a line, so a=b=c gives key a with value b=c. Names lose their outer blanks,
// including U+3000 (bytes E3 80 80), while values keep theirs. Tests are named by index because
// googletest allows no blanks or punctuation in a parameter name.
INSTANTIATE_TEST_SUITE_P(
    Lines, IniLineRules,
    testing::Values(
        LineCase{"blank around equals keeps blank in value", "a = b", "a", true, " b"},
        LineCase{"second equals belongs to the value", "a=b=c", "a", true, "b=c"},
        LineCase{"two words before equals: first word names the key", "one two=3", "one", true, "3"},
        LineCase{"two words without equals: one key, empty value", "one two", "one two", true, ""},
        LineCase{"semicolon line is a key", " ;note ", ";note", true, ""},
        LineCase{"hash after text is ordinary", "k=v # not a comment", "k", true, "v # not a comment"},
        LineCase{"hash comment", "  # k=v", "k", false, ""},
        LineCase{"empty key name ignored", "=v", "", false, ""},
        LineCase{"header with trailing text is a key", "[ab] x", "[ab] x", true, ""},
        LineCase{"one-character header is a key", "[a]", "[a]", true, ""},
        LineCase{"repeated key takes last value", "k=1\nK=2", "k", true, "2"},
        LineCase{"ideographic space trimmed from names", "\xE3\x80\x80k\xE3\x80\x80=v", "k", true, "v"},
        LineCase{"value keeps trailing blanks", "k=v  ", "k", true, "v  "},
        LineCase{"lone CR ends a line", "a=1\rb=2", "b", true, "2"}),
    [](const testing::TestParamInfo<LineCase>& info) { return "case" + std::to_string(info.index); });

TEST(IniFile, HeaderWithBlanksOpensBareName) {
  IniFile ini;
  // Blanks inside and outside the brackets must not reach the name, and the CR of a CRLF must not
  // end up in the value.
  ini.LoadFromText("  [  Data  ]  \r\nk=v\r\n", false);
  ASSERT_NE(ini.GetSection("Data"), nullptr);
  EXPECT_EQ(ini.GetSection("Data")->Name(), "Data");
  EXPECT_EQ(ini.GetValue_AsString("data", "K", "x"), "v");
}

TEST(IniFile, SectionsMergeCaseInsensitivelyKeepingFirstCase) {
  IniFile ini;
  ini.LoadFromText("[Data]\na=1\n[DATA]\nb=2\n", false);
  ASSERT_EQ(ini.Sections().size(), 1u);
  EXPECT_EQ(ini.Sections()[0]->Name(), "Data");
  EXPECT_EQ(ini.GetValue_AsString("data", "a", ""), "1");
  EXPECT_EQ(ini.GetValue_AsString("data", "b", ""), "2");
}

TEST(IniFile, FoldsNonAsciiLetters) {
  IniFile ini;
  // The lookup below flips the case of each letter, so folding just A to Z would miss both the
  // section and the key.
  ini.SetKeyValue("\xC3\x84rger", "\xD0\x9A\xD0\xBB\xD1\x8E\xD1\x87", "v");  // "Ärger", "Ключ"
  EXPECT_EQ(ini.GetValue_AsString("\xC3\xA4RGER", "\xD0\xBA\xD0\x9B\xD0\xAE\xD0\xA7", ""), "v");
}

TEST(IniFile, OneCharacterHeaderOpensNoSection) {
  IniFile ini;
  // The header line is taken as a key here, and with no section open both lines are dropped.
  ini.LoadFromText("[S]\nk=v\n", false);
  EXPECT_TRUE(ini.Sections().empty());
}

TEST(IniFile, KeysBeforeFirstHeaderAreIgnored) {
  IniFile ini;
  ini.LoadFromText("a=1\nloose\n[Sec]\nb=2\n", false);
  EXPECT_EQ(ini.GetValue_AsString("Sec", "a", "none"), "none");
  EXPECT_EQ(ini.Sections().size(), 1u);
}

TEST(IniFile, LoadWithoutMergeEmptiesAndWithMergeKeeps) {
  IniFile ini;
  ini.LoadFromText("[Aa]\nk=1\n", false);
  // The second argument selects merging: true keeps [Aa] beside [Bb], while the later load with
  // false drops it.
  ini.LoadFromText("[Bb]\nk=2\n", true);
  EXPECT_EQ(ini.GetValue_AsString("Aa", "k", ""), "1");
  ini.LoadFromText("[Bb]\nk=2\n", false);
  EXPECT_EQ(ini.GetSection("Aa"), nullptr);
}

TEST(IniFile, GetValueAsInt) {
  IniFile ini;
  ini.LoadFromText(
      "[Sec]\na= 12 \nb=\t-7\nc=1.5\nd=abc\ne=\nf=2147483648\ng=-2147483648\nh=+5\ni=+-5\n", false);
  // 99 is in no row's text, so getting it back can only mean the default. Text that is not wholly
  // a number gives the default rather than its leading digits: 1.5 is not read as 1. 2147483648 is
  // one above the largest 32-bit int, while -2147483648 just fits; it is spelled as a subtraction
  // because the literal 2147483648 does not fit an int.
  const struct {
    const char* key;
    int expected;
  } cases[] = {{"a", 12}, {"b", -7}, {"c", 99}, {"d", 99}, {"e", 99}, {"f", 99},
               {"g", -2147483647 - 1}, {"h", 5}, {"i", 99}, {"missing", 99}};
  for (const auto& c : cases) EXPECT_EQ(ini.GetValue_AsInt("Sec", c.key, 99), c.expected) << c.key;
  EXPECT_EQ(ini.GetValue_AsInt("Nope", "a", 99), 99);
}

TEST(IniFile, GetValueAsStringReturnsDefaultUnchanged) {
  IniFile ini;
  ini.LoadFromText("[Sec]\nk=v\n", false);
  EXPECT_EQ(ini.GetValue_AsString("Sec", "missing", " dflt "), " dflt ");
  EXPECT_EQ(ini.GetValue_AsString("T", "k", " dflt "), " dflt ");
}

TEST(IniFile, SetKeyValueRejectsBlankKey) {
  IniFile ini;
  EXPECT_FALSE(ini.SetKeyValue("S", " \t ", "v"));
  // The refused call must not leave an empty section S behind; its header would show in the text.
  EXPECT_EQ(ini.Get_Text(), "");
  EXPECT_TRUE(ini.SetKeyValue(" S ", " k ", " v"));
  EXPECT_EQ(ini.GetValue_AsString("S", "k", ""), " v");
}

TEST(IniFile, WritesExactText) {
  IniFile ini;
  EXPECT_EQ(ini.Get_Text(), "");
  ini.SetKeyValue("Data", "k", "v");
  EXPECT_EQ(ini.Get_Text(), "[Data]\r\nk=v\r\n");
  // AddSection has to return the section already there, or a second [Data] header would appear. A
  // key without a value is written without '='.
  ini.AddSection("Data")->AddKey("empty");
  EXPECT_EQ(ini.Get_Text(), "[Data]\r\nk=v\r\nempty\r\n");
}

TEST(IniFile, TextRoundTrip) {
  IniFile ini;
  ini.SetKeyValue("Menu", "1", "Start \xE9\x96\x8B\xE5\xA7\x8B {0}");
  ini.SetKeyValue("Menu", "2", " leading blank");
  ini.SetKeyValue("Menu", "3", "");
  ini.SetKeyValue("Other", "a", "x=y#z");
  IniFile copy;
  copy.LoadFromText(ini.Get_Text(), false);
  EXPECT_EQ(copy.Get_Text(), ini.Get_Text());
  for (const char* key : {"1", "2", "3"}) {
    // The two defaults differ on purpose: a key missing from both files would give "?" against "!"
    // and fail instead of matching.
    EXPECT_EQ(copy.GetValue_AsString("Menu", key, "?"), ini.GetValue_AsString("Menu", key, "!"));
  }
  EXPECT_EQ(copy.GetValue_AsString("Other", "a", ""), "x=y#z");
}

}  // namespace
