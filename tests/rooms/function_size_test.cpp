// No giant functions in the screens and the game program: each one fits on a screen,
// so that a state machine reads as a handler per phase and a start-up as its steps.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "function_spans.h"
#include "source_tree.h"

namespace {

constexpr int kMostLines = 80;
const std::vector<std::string> kRooms = {"gameplay/", "menus/", "account/", "base/", "app/"};

std::vector<std::pair<int, int>> Spans(const std::string& code) {
  std::vector<std::pair<int, int>> out;
  for (const rooms::FunctionSpan& f : rooms::FunctionSpans(code)) out.emplace_back(f.first_line, f.last_line);
  return out;
}

TEST(FunctionSize, BodiesAreFoundByTheirBraces) {
  struct Case {
    const char* code;
    std::vector<std::pair<int, int>> spans;
  };
  const std::vector<Case> cases = {
      {"int F(int a) {\n  return a;\n}\n", {{1, 3}}},
      {"struct A {\n  int F() const { return 1; }\n  void G() {\n    x();\n  }\n};\n", {{2, 2}, {3, 5}}},
      {"class C : public B<C> {\n public:\n  void F() override {\n  }\n};\n", {{3, 4}}},
      // Lambdas and blocks belong to the function that holds them.
      {"void F() {\n  auto l = [] {\n    return 1;\n  };\n  if (l()) { G(); }\n}\n", {{1, 6}}},
      // A table of lambdas is no function; the one after it is.
      {"const Rule k[] = {\n  {\"a\", [](int x) { return x; }},\n};\nvoid G() {}\n", {{4, 4}}},
      {"A::A(int a)\n    : a_{a}, b_(2), c_{{1, 2}} {\n  Go();\n}\n", {{2, 4}}},
      {"namespace q {\nextern \"C\" {\nint F() { return 0; }\n}\n}  // namespace q\n", {{3, 3}}},
      {"template <class T>\nstruct U : B<T> {\n  enum class E { A = 1, B };\n  U() = default;\n"
       "  auto H() -> int {\n    return 2;\n  }\n};\n",
       {{5, 7}}},
      {"X& X::operator=(const X& o) {\n  return *this;\n}\nbool operator==(X a, X b) noexcept { return true; }\n",
       {{1, 3}, {4, 4}}},
      {"void F() {\n  // }\n  const char* s = \"}\";\n  char c = '{';\n  auto r = R\"(})\";\n}\n", {{1, 6}}},
      {"struct S {\n  std::vector<int> v{1, 2};\n  int n = {3};\n};\nstd::string name{\"x\"};\nvoid F() {\n}\n",
       {{6, 7}}},
      {"#include <a>\n#if defined(X)\nvoid F()\n{\n}\n#endif\n", {{4, 5}}},
      {"void Start(const Seed& seed = {}, int n = 10,\n           Fn done = [] { return 1; }) {\n  Go();\n}\n",
       {{2, 4}}},
      {"void F() {\n  G({1'000'000, 0xFF'FF});\n}\nchar c = u8'{';\nvoid H() {}\n", {{1, 3}, {5, 5}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Spans(c.code), c.spans) << c.code;
}

bool InRooms(const std::string& file) {
  for (const std::string& room : kRooms)
    if (file.starts_with(room)) return true;
  return false;
}

// A member function defined from the first column with its brace on the same line,
// found line by line: every one is among the bodies found by their braces.
TEST(FunctionSize, EveryMemberDefinitionOfTheRoomsIsFound) {
  static const std::regex kDefinition(R"(^[A-Za-z][^;()]*\b\w+::~?\w+\(.*\)( const)? \{$)");
  const auto root = rooms::SourceDir();
  int seen = 0;
  for (const std::string& file : rooms::ShippedSources(root)) {
    if (!InRooms(file) || !file.ends_with(".cpp")) continue;
    const std::string text = rooms::ReadText(root / file);
    std::vector<int> starts;
    for (const rooms::FunctionSpan& f : rooms::FunctionSpans(text)) starts.push_back(f.first_line);
    std::istringstream lines(rooms::WithoutComments(text, true));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
      if (!std::regex_search(line, kDefinition)) continue;
      ++seen;
      EXPECT_NE(std::find(starts.begin(), starts.end(), number), starts.end()) << file << ":" << number << ": " << line;
    }
  }
  EXPECT_GT(seen, 100) << "the rooms' member definitions were not found in " << root;
}

TEST(FunctionSize, NoFunctionOfTheScreensOrTheProgramPassesEightyLines) {
  const auto root = rooms::SourceDir();
  int files = 0;
  for (const std::string& file : rooms::ShippedSources(root)) {
    if (!InRooms(file)) continue;
    ++files;
    for (const rooms::FunctionSpan& f : rooms::FunctionSpans(rooms::ReadText(root / file)))
      if (f.Lines() > kMostLines)
        ADD_FAILURE() << file << ":" << f.first_line << ": " << f.Lines() << " lines (at most " << kMostLines
                      << "): " << f.head << "; split it into its phases or a handler per case";
  }
  EXPECT_GT(files, 0) << root;
}

}  // namespace
