#pragma once
// The events through which replies reach the screens. Services turn each reply into
// one event, the transport appends it to the queue, and once per frame Update hands
// every queued event, oldest first, to every listener.

#include <any>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ref.h"

class TEventArgs {
 public:
  enum class IDs : int {
    None = 0,
    Ret_Disconnect = 1,  // "Reason" (std::string); "Refused" (int 1) when the server judged it
    Ret_Login = 2,
    Ret_Update_ProFile = 4,  // "UId" (int)
    Ret_Title_Data = 6,
    Ret_Level_Page_Data = 7,
    Ret_LeaderBoard_Data = 8,   // "Idx" (int)
    Ret_LeaderBoard_Data1 = 9,  // "Idx" (int)
    Ret_Update_LeaderBoard = 10,
    Ret_Set_Login = 11,     // "Status_No" (int)
    Ret_Get_Login = 12,     // "Status_No" (int)
    Ret_Forget_Login = 13,  // "Status_No" (int)
    Ret_Buy_Item = 14,      // "Item_Type" (std::string; empty for null)
    Ret_Use_Hint = 15,
    Ret_Play_Game = 16,
    Ret_Reconnect = 17,  // the link is back after a Ret_Disconnect
  };

  using THandler = std::function<void(const TEventArgs&)>;

  explicit TEventArgs(IDs _id) : ID(_id) {}

  // Adds a parameter. A key that is already present keeps its first value; the
  // second add is refused (false) and logged.
  bool Add(const std::string& key, std::any data);
  // The parameter, or nothing when the key is absent.
  const std::any* Get(const std::string& key) const;
  // The parameter as T; nothing when it is absent or holds another type.
  template <class T>
  std::optional<T> Get(const std::string& key) const {
    const std::any* value = Get(key);
    if (value == nullptr) return std::nullopt;
    if (const T* typed = std::any_cast<T>(value)) return *typed;
    return std::nullopt;
  }

  IDs ID;
  std::map<std::string, std::any> FParams;

  // Events waiting for delivery; producers append to it directly.
  static std::deque<TEventArgs>& EventQueue();

  // Listeners are keyed by their owner, the listening screen's component or object:
  // a listener lives no longer than its owner, so one that captured `this` never runs
  // on a destroyed screen (it is skipped and dropped). Adding appends (a null owner
  // is refused and logged); removing takes out the last entry of that owner. Both
  // take effect from the next event delivered, even when done inside a handler.
  static void Add_OnEventArgs(const engine::Trackable* owner, THandler handler);
  static void Remove_OnEventArgs(const engine::Trackable* owner);
  // Listeners whose owners are still there.
  static std::size_t Listener_Count();

  // Delivers every queued event, in arrival order, to the listeners of the moment;
  // an event nobody listens to is dropped. A handler that throws is logged and the
  // delivery goes on.
  static void Update();

  // Back to the start of a run: no events, no listeners.
  static void Reset();

 private:
  struct TListener {
    const engine::Trackable* Owner;
    std::weak_ptr<void> Owner_Alive;
    THandler Handler;
    bool Alive() const { return !Owner_Alive.expired(); }
  };
  using TListener_List = std::shared_ptr<const std::vector<TListener>>;
  static TListener_List& OnEventArgs();
  // A new list of the listeners whose owners are still there.
  static std::shared_ptr<std::vector<TListener>> Live_Listeners();
};

const char* To_String(TEventArgs::IDs id);
