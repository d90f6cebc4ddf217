#pragma once
// One reset for all game state. Whatever lives for the whole run — a singleton, a
// shared record, a static field — registers how it goes back to the start of a run,
// and ResetAllState() runs every registered reset. Every test suite calls it before
// each test (tests/test_main.cpp), so a test starts from a clean game whatever ran
// before it.
//
// Register in the source file that defines the state (whatever uses the state then
// links the registration too), at namespace scope:
//   const quellor::StateReset kZuvo_Reset("TZuvo", [] { TZuvo::Instance() = TZuvo(); });
// State defined in a header (inline static fields) registers there with an inline
// variable, so that every file using it carries the registration.

#include <functional>
#include <string>
#include <vector>

namespace quellor {

class StateReset {
 public:
  // Registers reset under name (names are for diagnostics; each registration runs).
  StateReset(std::string name, std::function<void()> reset);
};

// Runs every registered reset, in the order of registration.
void ResetAllState();
// The names registered, in that order.
std::vector<std::string> RegisteredStateResets();

}  // namespace quellor
