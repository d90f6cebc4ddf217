/*
 * Keeps the text of an entry field, edits it at its end and mirrors it into child objects. Typed
 * text and Backspace both end in SetText, which updates the children and then tells the change
 * listeners. The input state owns the focus, while editing_ records that an edit is open, so that
 * its end is reported once whether it comes from Enter, a tap elsewhere or deactivation.
 */
#include "engine/input_field.h"

#include "common/text_utf8.h"
#include "engine/engine.h"
#include "engine/layout_fields.h"
#include "engine/text.h"

namespace engine {

void InputField::Configure(const LayoutFields& f) {
  text_ = f.String("text", text_);
  read_only = f.Bool("read_only", read_only);
  interactable = f.Bool("interactable", interactable);
  int limit = f.Int("character_limit", 0);
  // Negative limits become 0, no limit, before the cast could turn them into a huge size_t.
  character_limit = limit > 0 ? static_cast<size_t>(limit) : 0;
  text_name = f.String("text_child", text_name);
  placeholder_name = f.String("placeholder_child", placeholder_name);
  std::string kind = f.String("content", "standard");
  if (kind == "standard") content = InputContent::Standard;
  else if (kind == "digits") content = InputContent::Digits;
  else if (kind == "password") content = InputContent::Password;
  else if (kind == "digits_password") content = InputContent::DigitsPassword;
  else f.Error("content", "must be standard, digits, password or digits_password");
}

bool InputField::IsFocused() const { return Engine::Current().Input().Focused() == this; }

void InputField::Focus() {
  if (!ActiveAndEnabled() || !interactable) return;
  editing_ = true;
  Engine::Current().Input().SetFocus(this);
}

void InputField::EndEdit() {
  if (IsFocused()) {
    // Clearing the focus calls back into OnFocusLost, so calling that here as well would be
    // redundant.
    Engine::Current().Input().ClearFocus();  // calls OnFocusLost
    return;
  }
  OnFocusLost();
}

void InputField::OnFocusLost() {
  if (!editing_) return;
  // Reset before the listeners run, so a listener that calls EndEdit does not report the end a
  // second time.
  editing_ = false;
  end_edit_.Invoke(text_);
}

void InputField::OnDeactivate() {
  // A hidden field must not go on receiving keys; dropping the focus also reports the end of the
  // edit.
  if (IsFocused()) Engine::Current().Input().ClearFocus();
}

void InputField::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  UpdateVisuals();
  changed_.Invoke(text_);
}

void InputField::OnTextInput(const std::string& utf8) {
  if (read_only) return;
  // Works on a copy, so a whole batch of typed characters causes at most one change event.
  std::string next = text_;
  size_t count = quellor::utf8::Length(next);
  for (size_t i = 0; i < utf8.size();) {
    size_t len = 1;
    char32_t c = quellor::utf8::Decode(utf8, i, len);
    i += len;
    if (character_limit && count >= character_limit) break;
    bool digits = content == InputContent::Digits || content == InputContent::DigitsPassword;
    if (c < 0x20 || c == 0x7F || (digits && (c < '0' || c > '9'))) continue;
    // The filter sees the characters already accepted from this batch; the position passed is a
    // byte offset, not a count of code points.
    if (character_filter) c = character_filter(next, next.size(), c);
    if (c == 0) continue;
    // Encode c as UTF-8.
    if (c < 0x80) next += static_cast<char>(c);
    else if (c < 0x800) { next += static_cast<char>(0xC0 | (c >> 6)); next += static_cast<char>(0x80 | (c & 0x3F)); }
    else if (c < 0x10000) { next += static_cast<char>(0xE0 | (c >> 12)); next += static_cast<char>(0x80 | ((c >> 6) & 0x3F)); next += static_cast<char>(0x80 | (c & 0x3F)); }
    else { next += static_cast<char>(0xF0 | (c >> 18)); next += static_cast<char>(0x80 | ((c >> 12) & 0x3F)); next += static_cast<char>(0x80 | ((c >> 6) & 0x3F)); next += static_cast<char>(0x80 | (c & 0x3F)); }
    ++count;
  }
  SetText(std::move(next));
}

void InputField::OnEditKey(Key key) {
  if (key == Key::Enter) { EndEdit(); return; }
  if (key == Key::Backspace && !read_only && !text_.empty()) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to remove a whole code point: for "é",
    // bytes C3 A9, it moves from A9 to C3 and drops both.
    size_t at = text_.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80) --at;
    SetText(text_.substr(0, at));
  }
}

std::string InputField::ShownText() const {
  if (content != InputContent::Password && content != InputContent::DigitsPassword) return text_;
  std::string mask;
  char32_t m = mask_character;
  // Only an ASCII mask character fits in one char; others fall back to an asterisk.
  std::string one = m < 0x80 ? std::string(1, static_cast<char>(m)) : std::string("*");
  for (size_t n = quellor::utf8::Length(text_); n > 0; --n) mask += one;
  return mask;
}

void InputField::UpdateVisuals() {
  if (GameObject* t = Object().FindChild(text_name, true); t && t != &Object())
    if (auto* label = t->GetComponent<Text>()) {
      // Typed markup must appear as plain characters.
      label->rich_text = false;
      label->SetText(ShownText());
    }
  // The field's own object is ruled out, since hiding it would hide the whole field.
  if (GameObject* p = Object().FindChild(placeholder_name, true); p && p != &Object())
    p->SetActive(text_.empty());
}

}  // namespace engine
