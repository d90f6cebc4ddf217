#include "function_spans.h"

#include <cctype>
#include <regex>

#include "source_tree.h"

namespace rooms {
namespace {

enum class Scope { Namespace, Class, Function, Other };

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The head with preprocessor lines dropped and runs of white space made one space.
std::string Tidy(std::string_view head) {
  std::string out;
  bool line_start = true, directive = false;
  for (char c : head) {
    if (c == '\n') {
      line_start = true;
      directive = false;
      c = ' ';
    } else if (line_start && !std::isspace(static_cast<unsigned char>(c))) {
      line_start = false;
      directive = c == '#';
    }
    if (directive) continue;
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Whether a head ends as a function's signature does: its parameter list, then only
// qualifiers, a trailing return type or a constructor's initialisers.
bool IsFunctionHead(const std::string& head) {
  static const std::regex kSignature(
      R"(\)( ?(const|volatile|noexcept|override|final|&|&&|mutable|noexcept\(.*\)))*( ?->.*)?$)");
  static const std::regex kInitialisers(R"(\) ?:[^:].*[)}]$)");
  return std::regex_search(head, kSignature) || std::regex_search(head, kInitialisers);
}

bool HasWord(const std::string& head, const char* word) {
  const std::string w(word);
  for (size_t at = head.find(w); at != std::string::npos; at = head.find(w, at + 1)) {
    const bool starts = at == 0 || !IsWordChar(head[at - 1]);
    const bool ends = at + w.size() >= head.size() || !IsWordChar(head[at + w.size()]);
    if (starts && ends) return true;
  }
  return false;
}

// '=' outside brackets that is not part of an operator's name or a comparison.
bool HasInitialiser(const std::string& head) {
  int depth = 0;
  for (size_t i = 0; i < head.size(); ++i) {
    const char c = head[i];
    if (c == '(' || c == '[' || c == '<') ++depth;
    else if ((c == ')' || c == ']' || c == '>') && depth > 0) --depth;
    else if (c == '=' && depth == 0) {
      const char before = i > 0 ? head[i - 1] : ' ';
      const char after = i + 1 < head.size() ? head[i + 1] : ' ';
      if (after == '=' || before == '=' || before == '!') continue;
      if (head.rfind("operator", i) != std::string::npos && head.find('(', i) != std::string::npos) continue;
      return true;
    }
  }
  return false;
}

// What a brace opens at namespace or class level, from the text before it.
Scope Classify(const std::string& head) {
  if (!HasInitialiser(head) && IsFunctionHead(head)) return Scope::Function;
  if (HasWord(head, "namespace") || HasWord(head, "extern")) return Scope::Namespace;
  if (!HasInitialiser(head) &&
      (HasWord(head, "class") || HasWord(head, "struct") || HasWord(head, "union") || HasWord(head, "enum")))
    return Scope::Class;
  return Scope::Other;
}

}  // namespace

std::vector<FunctionSpan> FunctionSpans(std::string_view text) {
  const std::string code = WithoutComments(text, true);
  struct Open {
    Scope scope;
    int line;
    std::string head;
  };
  std::vector<Open> stack;
  std::vector<FunctionSpan> out;
  size_t head_start = 0;  // where the text before the next brace of this level begins
  int line = 1;
  // The head so far when it holds braces of its own (a default argument's, a
  // constructor's initialisers').
  std::string pending;
  int parens = 0;  // open parentheses of the head
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '\n') ++line;
    const bool outer = stack.empty() || stack.back().scope == Scope::Namespace || stack.back().scope == Scope::Class;
    if (c == '(' && outer) ++parens;
    if (c == ')' && outer && parens > 0) --parens;
    if (c == '{') {
      if (!outer) {
        stack.push_back({Scope::Other, line, ""});
        continue;
      }
      const std::string head = Tidy(pending + code.substr(head_start, i - head_start));
      Scope scope = Classify(head);
      // Braces of a default argument ("= {}") or of a constructor's initialisers
      // ("): x_{1}") belong to the head, which goes on past them.
      static const std::regex kInInitialisers(R"(\) ?:[^:].*\w$)");
      if (parens > 0 || (scope == Scope::Other && std::regex_search(head, kInInitialisers))) {
        size_t close = i;
        for (int depth = 0; close < code.size(); ++close) {
          depth += code[close] == '{' ? 1 : code[close] == '}' ? -1 : 0;
          if (depth == 0) break;
        }
        if (close < code.size()) {
          for (size_t k = i; k < close; ++k) line += code[k] == '\n';
          pending = head + " " + Tidy(code.substr(i, close - i + 1));
          head_start = close + 1;
          i = close;
          continue;
        }
      }
      pending.clear();
      parens = 0;
      stack.push_back({scope, line, head});
      head_start = i + 1;
    } else if (c == '}') {
      if (stack.empty()) continue;
      const Open open = stack.back();
      stack.pop_back();
      if (open.scope == Scope::Function) out.push_back({open.head, open.line, line});
      if (stack.empty() || stack.back().scope == Scope::Namespace || stack.back().scope == Scope::Class) {
        head_start = i + 1;
        pending.clear();
        parens = 0;
      }
    } else if (c == ';' && outer) {
      head_start = i + 1;
      pending.clear();
      parens = 0;
    }
  }
  return out;
}

}  // namespace rooms
