/*
 * Keeps one process-wide list of named reset functions, which StateReset constructors fill and
 * ResetAllState runs in order.
 */
#include "common/state_reset.h"

#include <utility>

namespace quellor {
namespace {

struct TRegistered {
  std::string name;
  std::function<void()> reset;
};

// Built on first use: registrations run during static initialisation.
std::vector<TRegistered>& Registered() {
  static std::vector<TRegistered> registered;
  return registered;
}

}  // namespace

StateReset::StateReset(std::string name, std::function<void()> reset) {
  Registered().push_back({std::move(name), std::move(reset)});
}

void ResetAllState() {
  // A reset must not construct a StateReset: growing the vector inside this loop could invalidate
  // its iterators.
  for (const auto& entry : Registered()) entry.reset();
}

std::vector<std::string> RegisteredStateResets() {
  std::vector<std::string> names;
  for (const auto& entry : Registered()) names.push_back(entry.name);
  return names;
}

}  // namespace quellor
