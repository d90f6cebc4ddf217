#pragma once
// A list of listeners that can be added and removed by id. Invoking calls a copy of
// the list, so a listener may add or remove listeners (its own included).

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

using ListenerId = uint64_t;

template <class... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;

  ListenerId Add(Listener listener) {
    ListenerId id = ++last_id_;
    listeners_.emplace_back(id, std::move(listener));
    return id;
  }
  void Remove(ListenerId id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
  }
  void Clear() { listeners_.clear(); }
  size_t Count() const { return listeners_.size(); }

  void Invoke(Args... args) const {
    auto copy = listeners_;
    for (auto& [id, listener] : copy) {
      if (Contains(id) && listener) listener(args...);
    }
  }

 private:
  bool Contains(ListenerId id) const {
    for (const auto& entry : listeners_)
      if (entry.first == id) return true;
    return false;
  }

  std::vector<std::pair<ListenerId, Listener>> listeners_;
  ListenerId last_id_ = 0;
};

}  // namespace engine
