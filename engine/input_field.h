#pragma once
// A one-line text entry. A press focuses it and places the caret; dragging selects.
// Typed, composed and pasted text passes the content rule, the character filter and the
// length limit; Left, Right, Home, End (with Shift to select), Backspace, Delete, select
// all, copy, cut and paste edit it; Tab and Shift+Tab move to the window's next or
// previous field; Enter ends editing and runs the submit listeners (the window's main
// action). The child named by "text" (default "Text") shows the content on one line
// (masked for passwords, always without rich text), scrolled sideways to keep the caret
// in view and clipped to the field; the child named by "placeholder" (default
// "Placeholder") is shown while the content is empty. The field makes its own caret,
// selection and focus mark.

#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/geometry.h"
#include "engine/input_state.h"
#include "engine/pointer_target.h"
#include "engine/ref.h"
#include "engine/text_measurer.h"

namespace engine {

class Image;
class Text;

enum class InputContent { Standard, Digits, Password, DigitsPassword };

class InputField : public Component, public PointerTarget, public TextTarget {
 public:
  const std::string& GetText() const { return text_; }
  // Sets the content as given (no filter) with the caret at its end; value-change
  // listeners run when it changes.
  void SetText(std::string text);
  Event<const std::string&>& OnValueChanged() { return changed_; }
  Event<const std::string&>& OnEndEdit() { return end_edit_; }
  // Enter was pressed in the field (after the end of editing).
  Event<const std::string&>& OnSubmit() { return submit_; }
  // Typed, composed or pasted text was cut at the length limit (the window can say why).
  Event<>& OnLimitReached() { return limit_reached_; }

  InputContent content = InputContent::Standard;
  bool read_only = false;
  bool interactable = true;
  size_t character_limit = 0;  // code points; 0 = no limit
  // Returns the character to insert at byte pos of text, or 0 to refuse it.
  std::function<char32_t(const std::string& text, size_t pos, char32_t c)> character_filter;
  char32_t mask_character = U'*';
  std::string text_name = "Text", placeholder_name = "Placeholder";
  Color caret_color{0.1f, 0.1f, 0.1f, 1};
  Color selection_color{0.26f, 0.52f, 0.96f, 0.4f};
  Color focus_color{0.95f, 0.6f, 0.1f, 1};
  float blink_period = 1.0f;  // seconds of one on-and-off of the caret

  bool IsFocused() const;
  void Focus();
  // Ends editing: focus is dropped and end-of-editing listeners run.
  void EndEdit();
  // What the text child shows: the content with any composition at the caret, masked.
  std::string ShownText() const;

  // Caret and selection in code points; the selection runs between the anchor and the
  // caret.
  size_t Caret() const;
  size_t SelectionAnchor() const;
  std::string SelectedText() const;
  void Select(size_t anchor, size_t caret);
  const std::string& Composition() const { return composition_; }
  // Whether the caret is drawn this frame (focused, no selection, in the blink's on half).
  bool CaretShown() const;
  // Units the content is scrolled to the left to keep the caret in view.
  float Scroll() const { return scroll_; }

  bool AcceptsPointer() const override { return interactable; }
  void OnPointerDown(const PointerEvent& e) override;
  bool OnDragBegin(const PointerEvent& e) override;
  void OnDrag(const PointerEvent& e) override;
  void OnTextInput(const std::string& utf8) override;
  bool OnEditKey(Key key, bool shift) override;
  void OnEditCommand(EditCommand command) override;
  void OnComposition(const std::string& utf8, int cursor) override;
  void OnFocusLost() override;
  bool ClipsChildren() const override { return true; }
  void Configure(const LayoutFields& fields) override;

 protected:
  void OnCreate() override;
  void OnFrame() override;
  void OnDeactivate() override;

 private:
  bool Masked() const;
  bool HasSelection() const { return anchor_ != caret_; }
  // What of utf8 the filters and the length limit let in at byte at of base.
  // cut tells whether the length limit stopped it.
  std::string Accepted(const std::string& base, size_t at, const std::string& utf8, bool* cut = nullptr) const;
  // Replaces the selection by utf8 after the filters and the length limit.
  void Insert(const std::string& utf8);
  void DeleteSelection();
  void Change(std::string text, size_t caret);
  void MoveCaret(size_t to, bool extend);
  size_t PreviousBoundary(size_t at) const;
  size_t NextBoundary(size_t at) const;
  // The byte offset nearest to canvas x.
  size_t OffsetAt(float canvas_x) const;
  void FocusNeighbour(bool backwards);
  Text* Label() const;
  // Left edge of the shown text in canvas units, before scrolling.
  float TextLeft(const Text& label, float width) const;
  float Advance(const Text& label, const std::string& utf8) const;
  // Where each shown code point is drawn, in canvas units from the text's left edge.
  std::vector<TextMeasurer::CharacterSpan> ShownSpans(const Text& label) const;
  // The index among the shown code points of byte offset at of the content.
  size_t ShownIndex(size_t at) const;
  Ref<Image> MakeBar(const char* name, Color color, bool behind);
  // The shown text up to byte offset at of the content (composition included before it).
  std::string ShownPrefix(size_t at) const;
  void UpdateVisuals();
  void PlaceBar(Image* bar, float left, float right, float bottom, float top);

  std::string text_, composition_;
  size_t caret_ = 0, anchor_ = 0;  // byte offsets at code point starts
  int composition_cursor_ = 0;
  bool editing_ = false;
  float blink_ = 0, scroll_ = 0;
  Ref<Image> caret_bar_, composition_bar_, focus_bar_;
  std::vector<Ref<Image>> selection_bars_;  // one per drawn stretch of the selection
  Event<const std::string&> changed_, end_edit_, submit_;
  Event<> limit_reached_;
};

}  // namespace engine
