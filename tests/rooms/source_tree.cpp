/*
 * Lists the source files under a root, reads them whole and picks out their includes.
 * WithoutComments walks a text once as a small state machine and overwrites characters with spaces
 * instead of removing them, so offsets and line numbers still match the original. Includes works
 * on that result line by line.
 */
#include "source_tree.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace rooms {
namespace fs = std::filesystem;

// Without the variable the current folder is taken, so the tests must then be started from the top
// of the tree.
fs::path SourceDir() {
  const char* dir = std::getenv("QUELLOR_SOURCE_DIR");
  return dir ? fs::path(dir) : fs::current_path();
}

std::vector<std::string> ShippedSources(const fs::path& root) {
  static const std::vector<std::string> kNotShipped = {"tests", "bench", "fuzz", "node_modules"};
  std::vector<std::string> out;
  for (const fs::directory_entry& top : fs::directory_iterator(root)) {
    const std::string name = top.path().filename().string();
    // Names are tested at the top level only: a folder called build inside a room is still read,
    // and files lying directly in the root are not listed.
    if (!top.is_directory() || name.starts_with(".") || name.starts_with("build") ||
        std::find(kNotShipped.begin(), kNotShipped.end(), name) != kNotShipped.end())
      continue;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(top.path())) {
      const std::string ext = e.path().extension().string();
      if (e.is_regular_file() && (ext == ".h" || ext == ".cpp"))
        out.push_back(fs::relative(e.path(), root).generic_string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {
// From the opening quote of R"delim( ... )delim" to its closing quote (blanked when
// `blank`), or to the end of a text that never closes it.
size_t SkipRawString(std::string& text, size_t quote, bool blank) {
  const size_t open = text.find('(', quote);
  if (open == std::string::npos) return text.size();
  const std::string close = ")" + text.substr(quote + 1, open - quote - 1) + "\"";
  const size_t end = text.find(close, open);
  // The index of the closing quote itself, from which the caller's loop steps on. In R"(})" the
  // opening quote is at 1 and the closing pair begins at 4, so last is 4 + 2 - 1 = 5.
  const size_t last = end == std::string::npos ? text.size() : end + close.size() - 1;
  if (blank)
    for (size_t i = quote + 1; i < last; ++i)
      if (text[i] != '\n') text[i] = ' ';
  return last;
}

// A quote inside a number (1'000'000, 0xFF'FF) separates digits; it opens no literal.
bool IsDigitSeparator(const std::string& text, size_t quote) {
  // Goes back to the start of the word the quote touches. In 0xFF'FF that is the digit 0, so the
  // quote separates digits; in u8'{' it is the letter u, so a literal opens.
  size_t start = quote;
  while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '\'' ||
                       text[start - 1] == '.'))
    --start;
  return start < quote && std::isdigit(static_cast<unsigned char>(text[start]));
}
}  // namespace

std::string WithoutComments(std::string_view text, bool strings) {
  std::string out(text);
  enum { Code, Line, Block, Str, Chr } state = Code;
  for (size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    const char next = i + 1 < out.size() ? out[i + 1] : '\0';
    switch (state) {
      case Code:
        if (c == '/' && next == '/') state = Line, out[i] = ' ';
        else if (c == '/' && next == '*') state = Block, out[i] = out[i + 1] = ' ', ++i;
        else if (c == '"' && i > 0 && out[i - 1] == 'R') i = SkipRawString(out, i, strings);
        else if (c == '"') state = Str;
        else if (c == '\'' && !IsDigitSeparator(out, i)) state = Chr;
        break;
      case Line:
        if (c == '\n') state = Code;
        else out[i] = ' ';
        break;
      case Block:
        if (c == '*' && next == '/') state = Code, out[i] = out[i + 1] = ' ', ++i;
        else if (c != '\n') out[i] = ' ';
        break;
      case Str:
      case Chr:
        // An escaped character is passed over with its backslash, so an escaped quote does not
        // close the literal. A line break after a backslash is not, as it must survive to keep the
        // line count.
        if (c == '\\' && next != '\n') {
          if (strings) out[i] = out[i + 1] = ' ';
          ++i;
        } else if (c == (state == Str ? '"' : '\'') || c == '\n') {
          // A line break closes a literal too, so a stray quote affects the rest of its line and
          // not of the file.
          state = Code;
        } else if (strings) {
          out[i] = ' ';
        }
        break;
    }
  }
  return out;
}

std::vector<Include> Includes(std::string_view text) {
  std::vector<Include> out;
  // Literals are kept, since a quoted target looks like a string and would be blanked with them.
  std::istringstream lines(WithoutComments(text, false));
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') continue;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) continue;
    at = line.find_first_of("\"<", at + 7);
    if (at == std::string::npos) continue;
    const char close = line[at] == '"' ? '"' : '>';
    const size_t end = line.find(close, at + 1);
    if (end == std::string::npos) continue;
    out.push_back({number, line.substr(at + 1, end - at - 1), close == '"'});
  }
  return out;
}

}  // namespace rooms
