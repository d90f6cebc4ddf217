#pragma once
// The version of this build, for --version: the project's version, and the commit when
// it was built from a git checkout.

#include <string>

namespace quellor {

// "0.1.0", or "0.1.0 (git 1a2b3c4d5e6f)" ("-modified" when the checkout had changes).
std::string ProgramVersion();

}  // namespace quellor
