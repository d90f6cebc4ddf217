/*
 * Holds the queue of reply events and the list of listeners, and brings the two together in
 * Update. The listener list is never edited in place: adding, removing and pruning each build a
 * new list and swap it in, so a delivery under way keeps walking the list it began with. Each
 * entry carries its owner's life token, which is tested before each call.
 */
#include "net/event_args.h"

#include <exception>

#include "common/debug_log.h"
#include "common/state_reset.h"

bool TEventArgs::Add(const std::string& key, std::any data) {
  if (!FParams.emplace(key, std::move(data)).second) {
    quellor::DebugLog("Error:TEventArgs.Add duplicate key " + key);
    return false;
  }
  return true;
}

const std::any* TEventArgs::Get(const std::string& key) const {
  // The pointer leads into this event's own map, so it is good only as long as the event and that
  // entry are.
  const auto it = FParams.find(key);
  return it == FParams.end() ? nullptr : &it->second;
}

std::deque<TEventArgs>& TEventArgs::EventQueue() {
  static std::deque<TEventArgs> queue;
  return queue;
}

TEventArgs::TListener_List& TEventArgs::OnEventArgs() {
  static TListener_List listeners = std::make_shared<const std::vector<TListener>>();
  return listeners;
}

const quellor::StateReset kEventArgs_Reset("TEventArgs", [] { TEventArgs::Reset(); });

void TEventArgs::Add_OnEventArgs(const engine::Trackable* owner, THandler handler) {
  if (owner == nullptr) {
    quellor::DebugLog("Error:TEventArgs.Add_OnEventArgs without an owner");
    return;
  }
  // Starts from the living listeners alone, so each registration also clears out entries whose
  // owners are gone.
  auto next = Live_Listeners();
  next->push_back({owner, owner->Token(), std::move(handler)});
  OnEventArgs() = std::move(next);
}

void TEventArgs::Remove_OnEventArgs(const engine::Trackable* owner) {
  const auto& current = *OnEventArgs();
  for (auto it = current.rbegin(); it != current.rend(); ++it) {
    // A gone owner's entry never matches a new owner at the same address.
    if (it->Owner != owner || !it->Alive()) continue;
    auto next = std::make_shared<std::vector<TListener>>(current);
    // Turns the reverse position into a forward index: with three entries and a match on the
    // middle one, rend - it is 2, less 1 gives index 1. Searching from the back is what makes the
    // latest entry of the owner go first.
    next->erase(next->begin() + (current.rend() - it - 1));
    OnEventArgs() = std::move(next);
    return;
  }
}

std::size_t TEventArgs::Listener_Count() {
  std::size_t count = 0;
  for (const auto& listener : *OnEventArgs()) count += listener.Alive();
  return count;
}

std::shared_ptr<std::vector<TEventArgs::TListener>> TEventArgs::Live_Listeners() {
  auto live = std::make_shared<std::vector<TListener>>();
  for (const auto& listener : *OnEventArgs()) {
    if (listener.Alive()) live->push_back(listener);
  }
  return live;
}

void TEventArgs::Update() {
  auto& queue = EventQueue();
  while (!queue.empty()) {
    // Taken out of the queue before any handler runs, because a handler may append events or clear
    // the queue. Events appended meanwhile are delivered by this same loop.
    const TEventArgs event = std::move(queue.front());
    queue.pop_front();
    // This event goes to the list as it stands now, whatever its handlers change.
    const TListener_List listeners = OnEventArgs();
    bool gone = false;
    for (const auto& listener : *listeners) {
      // Checked at each call: an earlier handler may have destroyed this owner.
      if (!listener.Alive()) {
        gone = true;
        continue;
      }
      try {
        listener.Handler(event);
      } catch (const std::exception& error) {
        quellor::DebugLog(std::string("Error:") + To_String(event.ID) + " handler: " + error.what());
      } catch (...) {
        quellor::DebugLog(std::string("Error:") + To_String(event.ID) + " handler failed");
      }
    }
    // Pruned after the walk and from the current list, not from the snapshot, so listeners that
    // handlers added or removed during this event stay added or removed.
    if (gone) OnEventArgs() = Live_Listeners();
  }
}

void TEventArgs::Reset() {
  EventQueue().clear();
  OnEventArgs() = std::make_shared<const std::vector<TListener>>();
}

const char* To_String(TEventArgs::IDs id) {
  switch (id) {
    case TEventArgs::IDs::None: return "None";
    case TEventArgs::IDs::Ret_Disconnect: return "Ret_Disconnect";
    case TEventArgs::IDs::Ret_Login: return "Ret_Login";
    case TEventArgs::IDs::Ret_Update_ProFile: return "Ret_Update_ProFile";
    case TEventArgs::IDs::Ret_Title_Data: return "Ret_Title_Data";
    case TEventArgs::IDs::Ret_Level_Page_Data: return "Ret_Level_Page_Data";
    case TEventArgs::IDs::Ret_LeaderBoard_Data: return "Ret_LeaderBoard_Data";
    case TEventArgs::IDs::Ret_LeaderBoard_Data1: return "Ret_LeaderBoard_Data1";
    case TEventArgs::IDs::Ret_Update_LeaderBoard: return "Ret_Update_LeaderBoard";
    case TEventArgs::IDs::Ret_Set_Login: return "Ret_Set_Login";
    case TEventArgs::IDs::Ret_Get_Login: return "Ret_Get_Login";
    case TEventArgs::IDs::Ret_Forget_Login: return "Ret_Forget_Login";
    case TEventArgs::IDs::Ret_Buy_Item: return "Ret_Buy_Item";
    case TEventArgs::IDs::Ret_Use_Hint: return "Ret_Use_Hint";
    case TEventArgs::IDs::Ret_Play_Game: return "Ret_Play_Game";
    case TEventArgs::IDs::Ret_Reconnect: return "Ret_Reconnect";
  }
  // Reached just for a number outside the enumeration, such as one made by a cast.
  return "Unknown";
}
