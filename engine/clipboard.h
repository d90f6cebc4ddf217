#pragma once
// The clipboard's text. Kept in memory here; a backend gives the engine the platform's
// own (the SDL backend's reads and writes the desktop's clipboard).

#include <string>

namespace engine {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::string GetText() const { return text_; }
  virtual void SetText(std::string text) { text_ = std::move(text); }

 private:
  std::string text_;
};

}  // namespace engine
