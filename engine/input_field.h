#pragma once
// A one-line text entry. A tap focuses it; typed text passes the content rule and the
// character filter; Enter, a tap elsewhere or losing focus ends editing. The child
// named by "text" (default "Text") shows the content (masked for passwords, always
// without rich text); the child named by "placeholder" (default "Placeholder") is
// shown while the content is empty.

#include <functional>
#include <string>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/input_state.h"
#include "engine/pointer_target.h"

namespace engine {

enum class InputContent { Standard, Digits, Password, DigitsPassword };

class InputField : public Component, public PointerTarget, public TextTarget {
 public:
  const std::string& GetText() const { return text_; }
  // Sets the content as given (no filter); value-change listeners run when it changes.
  void SetText(std::string text);
  Event<const std::string&>& OnValueChanged() { return changed_; }
  Event<const std::string&>& OnEndEdit() { return end_edit_; }

  InputContent content = InputContent::Standard;
  bool read_only = false;
  bool interactable = true;
  size_t character_limit = 0;  // code points; 0 = no limit
  // Returns the character to insert at pos of text, or 0 to refuse it.
  std::function<char32_t(const std::string& text, size_t pos, char32_t c)> character_filter;
  char32_t mask_character = U'*';
  std::string text_name = "Text", placeholder_name = "Placeholder";

  bool IsFocused() const;
  void Focus();
  // Ends editing: focus is dropped and end-of-editing listeners run.
  void EndEdit();
  // What the text child shows.
  std::string ShownText() const;

  bool AcceptsPointer() const override { return interactable; }
  void OnPointerClick(const PointerEvent&) override { Focus(); }
  void OnTextInput(const std::string& utf8) override;
  void OnEditKey(Key key) override;
  void OnFocusLost() override;
  void Configure(const LayoutFields& fields) override;

 protected:
  void OnCreate() override { UpdateVisuals(); }
  void OnDeactivate() override;

 private:
  void UpdateVisuals();
  std::string text_;
  bool editing_ = false;
  Event<const std::string&> changed_, end_edit_;
};

}  // namespace engine
