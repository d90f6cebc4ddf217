/*
 * Holds the one current glue, which is never null: Set_Current replaces null with a fresh
 * in-memory one, so Current can dereference it without a check.
 */
#include "net/net_glue.h"

#include "common/state_reset.h"

namespace {
std::shared_ptr<TNet_Glue>& Glue() {
  static std::shared_ptr<TNet_Glue> glue = std::make_shared<TMemory_Net_Glue>();
  return glue;
}

const quellor::StateReset kNet_Glue_Reset("TNet_Glue", [] { TNet_Glue::Set_Current(nullptr); });
}  // namespace

TNet_Glue& TNet_Glue::Current() { return *Glue(); }

void TNet_Glue::Set_Current(std::shared_ptr<TNet_Glue> glue) {
  Glue() = glue ? std::move(glue) : std::make_shared<TMemory_Net_Glue>();
}
