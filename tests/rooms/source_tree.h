#pragma once
// Reading the repository's own sources as text, for the checks on the rooms: which files
// ship, what their code says once comments are gone, and which files they include.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace rooms {

// The source tree ($QUELLOR_SOURCE_DIR).
std::filesystem::path SourceDir();

// Every .h and .cpp of the shipped rooms, as paths relative to the source tree with
// forward slashes, sorted: the whole tree but tests/, bench/, fuzz/, build folders and
// hidden ones.
std::vector<std::string> ShippedSources(const std::filesystem::path& root);

std::string ReadText(const std::filesystem::path& file);

// The text with comments blanked out (line breaks kept, so line numbers hold); with
// `strings` set, the contents of string and character literals too.
std::string WithoutComments(std::string_view text, bool strings);

struct Include {
  int line;
  std::string target;  // as written between the quotes or angle brackets
  bool quoted;
};
// The #include lines of the code (not of its comments), in order.
std::vector<Include> Includes(std::string_view text);

}  // namespace rooms
