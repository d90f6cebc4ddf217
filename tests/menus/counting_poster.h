#pragma once
// Posts through the engine as the game does, counting the ranking rows asked for (by
// job and position) and the most requests in flight at once.

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "net/engine_cmd_poster.h"

class TCounting_Poster : public TCmd_Poster {
 public:
  void Post(TCmd_Post post, std::function<void(TCmd_Post_Result)> done) override {
    for (const auto& field : post.Fields) {
      if (field.Name != "Cmd") continue;
      const auto json = nlohmann::json::parse(field.Value, nullptr, false);
      if (json.is_object() && json.contains("Idx"))
        ++asked[json.value("Job_Id", "") + "#" + std::to_string(json.value("Idx", -1))];
    }
    most_in_flight = std::max(most_in_flight, ++in_flight);
    inner.Post(std::move(post), [this, done = std::move(done)](TCmd_Post_Result r) {
      --in_flight;
      done(std::move(r));
    });
  }
  int Asked_Twice() const {
    int n = 0;
    for (const auto& [key, count] : asked) n += count > 1;
    return n;
  }
  TEngine_Cmd_Poster inner;
  std::map<std::string, int> asked;
  int in_flight = 0, most_in_flight = 0;
};
