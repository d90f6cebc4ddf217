#pragma once
// The functions a source file defines, found by their braces in the code with comments
// and literals blanked: where each body opens and closes. Lambdas, local classes and
// blocks count towards the function that holds them.

#include <string>
#include <string_view>
#include <vector>

namespace rooms {

struct FunctionSpan {
  std::string head;  // the definition before its body, on one line
  int first_line;    // of the opening brace
  int last_line;     // of the closing brace
  int Lines() const { return last_line - first_line + 1; }
};

std::vector<FunctionSpan> FunctionSpans(std::string_view text);

}  // namespace rooms
