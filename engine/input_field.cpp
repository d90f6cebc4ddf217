/*
 * Keeps one line of UTF-8 text with a caret and a selection anchor, both byte offsets at code
 * point starts, and draws the editing marks around a child text label. Typed and pasted text goes
 * through Insert, which filters it with Accepted and hands the result to Change; key edits build
 * the new string themselves and end in Change too. Text still being composed is held apart from
 * the content and merged in just for display. UpdateVisuals derives the label, scroll and bars
 * from this state, so code that alters the state calls it afterwards. Value listeners run after
 * the redraw and therefore see a consistent field.
 */
#include "engine/input_field.h"

#include <algorithm>
#include <cmath>

#include "common/text_utf8.h"
#include "engine/engine.h"
#include "engine/image.h"
#include "engine/layout_fields.h"
#include "engine/text.h"

namespace engine {
namespace {

// Encodes c once and appends those bytes count times, so the result has count code points, which
// may be more bytes than that.
std::string Repeat(char32_t c, size_t count) {
  std::string one;
  quellor::utf8::Append(one, c);
  std::string out;
  for (size_t i = 0; i < count; ++i) out += one;
  return out;
}

// The byte offset of code point number n of utf8 (its size when there are fewer).
size_t OffsetOfCodePoint(const std::string& utf8, size_t n) {
  // Steps by decoded length: in "aéb", n = 2 passes one byte and then two, giving offset 3. An n
  // past the end stops at the size, which is still a valid caret position.
  size_t pos = 0;
  for (; n > 0 && pos < utf8.size(); --n) {
    size_t len = 1;
    quellor::utf8::Decode(utf8, pos, len);
    pos += len;
  }
  return pos;
}

// In canvas units. UpdateVisuals adds it to the text width when deciding on scrolling, so that a
// caret behind the last character still fits in the box.
constexpr float kCaretWidth = 3.5f;

}  // namespace

// Writes the fields directly: no value listeners run, and the text is taken without the content
// rule or the length limit.
void InputField::Configure(const LayoutFields& f) {
  text_ = f.String("text", text_);
  // Offsets into the previous text could lie past the end of the new one or inside a character, so
  // both move to the new end.
  caret_ = anchor_ = text_.size();
  read_only = f.Bool("read_only", read_only);
  interactable = f.Bool("interactable", interactable);
  int limit = f.Int("character_limit", 0);
  // A negative number cast to size_t would become an enormous limit; here zero and anything below
  // it mean no limit.
  character_limit = limit > 0 ? static_cast<size_t>(limit) : 0;
  text_name = f.String("text_child", text_name);
  placeholder_name = f.String("placeholder_child", placeholder_name);
  caret_color = f.GetColor("caret_color", caret_color);
  selection_color = f.GetColor("selection_color", selection_color);
  focus_color = f.GetColor("focus_color", focus_color);
  std::string kind = f.String("content", "standard");
  // An unknown word reports an error and leaves content as it was.
  if (kind == "standard") content = InputContent::Standard;
  else if (kind == "digits") content = InputContent::Digits;
  else if (kind == "password") content = InputContent::Password;
  else if (kind == "digits_password") content = InputContent::DigitsPassword;
  else f.Error("content", "must be standard, digits, password or digits_password");
}

// The selection bar goes behind the text and the other bars in front. More selection bars are
// added later by UpdateVisuals when one is not enough.
void InputField::OnCreate() {
  selection_bars_ = {MakeBar("Input_Selection", selection_color, true)};
  composition_bar_ = MakeBar("Input_Composition", caret_color, false);
  caret_bar_ = MakeBar("Input_Caret", caret_color, false);
  focus_bar_ = MakeBar("Input_Focus", focus_color, false);
  UpdateVisuals();
}

Ref<Image> InputField::MakeBar(const char* name, Color color, bool behind) {
  GameObject& o = Object().Scene().CreateObject(name, &Object());
  if (behind) o.SetSiblingIndex(0);  // under the text
  auto& image = o.AddComponent<Image>();
  image.color = color;
  // The bars lie over the field, so they must not take the presses meant for it.
  image.receives_taps = false;
  o.SetActive(false);
  return Ref<Image>(&image);
}

bool InputField::IsFocused() const { return Engine::Current().Input().Focused() == this; }

bool InputField::Masked() const {
  return content == InputContent::Password || content == InputContent::DigitsPassword;
}

// Does nothing on a field that is inactive or not interactable, so callers that depend on the
// focus check IsFocused afterwards, as OnPointerDown does.
void InputField::Focus() {
  if (!ActiveAndEnabled() || !interactable) return;
  editing_ = true;
  blink_ = 0;
  Engine::Current().Input().SetFocus(this);
  UpdateVisuals();
}

// Both paths end in OnFocusLost, whose editing_ check keeps the end-of-editing listeners from
// running twice for one edit.
void InputField::EndEdit() {
  if (IsFocused()) {
    Engine::Current().Input().ClearFocus();  // calls OnFocusLost
    return;
  }
  OnFocusLost();
}

void InputField::OnFocusLost() {
  if (!editing_) return;
  // Cleared before the listeners run, so a listener that calls EndEdit again does not start a
  // second round. An unfinished composition is dropped, not added to the text.
  editing_ = false;
  composition_.clear();
  anchor_ = caret_;
  UpdateVisuals();
  end_edit_.Invoke(text_);
}

void InputField::OnDeactivate() {
  if (IsFocused()) Engine::Current().Input().ClearFocus();
}

void InputField::SetText(std::string text) {
  // The size has to be read before text is moved from below. The caret goes to the end even when
  // the content is unchanged, but then no listener runs.
  caret_ = anchor_ = text.size();
  if (text == text_) {
    UpdateVisuals();
    return;
  }
  text_ = std::move(text);
  UpdateVisuals();
  changed_.Invoke(text_);
}

// The common end of edits made by the user: caret is a byte offset into the new text, and any
// selection collapses onto it.
void InputField::Change(std::string text, size_t caret) {
  // Compared before the move, since text no longer holds its value afterwards.
  bool changed = text != text_;
  text_ = std::move(text);
  caret_ = anchor_ = caret;
  blink_ = 0;
  UpdateVisuals();
  if (changed) changed_.Invoke(text_);
}

size_t InputField::Caret() const { return quellor::utf8::Length(std::string_view(text_).substr(0, caret_)); }
size_t InputField::SelectionAnchor() const {
  return quellor::utf8::Length(std::string_view(text_).substr(0, anchor_));
}

std::string InputField::SelectedText() const {
  size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
  return text_.substr(a, b - a);
}

// Takes code points and stores byte offsets; numbers past the end land on the end of the text.
void InputField::Select(size_t anchor, size_t caret) {
  anchor_ = OffsetOfCodePoint(text_, anchor);
  caret_ = OffsetOfCodePoint(text_, caret);
  blink_ = 0;  // a caret just moved shows at once
  UpdateVisuals();
}

bool InputField::CaretShown() const {
  if (!editing_ || read_only || HasSelection() || !IsFocused()) return false;
  // With a period of 1, a blink_ of 1.3 leaves 0.3, below 0.5, so the caret shows; at 1.7 it is
  // hidden. A period of zero or less gives a steady caret and avoids fmod by zero.
  return blink_period <= 0 || std::fmod(blink_, blink_period) < blink_period / 2;
}

size_t InputField::PreviousBoundary(size_t at) const {
  if (at == 0) return 0;
  // Steps back over UTF-8 continuation bytes (binary 10xxxxxx) to the byte that starts the
  // character: in "aé", offset 3 goes to 2, a continuation byte, and then to 1.
  --at;
  while (at > 0 && (static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80) --at;
  return at;
}

size_t InputField::NextBoundary(size_t at) const {
  if (at >= text_.size()) return text_.size();
  size_t len = 1;
  quellor::utf8::Decode(text_, at, len);
  return at + len;
}

void InputField::MoveCaret(size_t to, bool extend) {
  caret_ = to;
  if (!extend) anchor_ = to;
  blink_ = 0;
  UpdateVisuals();
}

void InputField::DeleteSelection() {
  size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
  std::string next = text_;
  next.erase(a, b - a);
  Change(std::move(next), a);
}

std::string InputField::Accepted(const std::string& base, size_t at, const std::string& utf8, bool* cut) const {
  // base already lacks the selection, so replacing selected characters makes room under the limit.
  size_t count = quellor::utf8::Length(base);
  bool digits = content == InputContent::Digits || content == InputContent::DigitsPassword;
  std::string add;
  for (size_t i = 0; i < utf8.size();) {
    size_t len = 1;
    char32_t c = quellor::utf8::Decode(utf8, i, len);
    i += len;
    if (character_limit && count >= character_limit) {
      if (cut) *cut = true;
      break;
    }
    // Control characters are skipped, line breaks and tabs among them, which keeps pasted text on
    // one line.
    if (c < 0x20 || c == 0x7F || (digits && (c < '0' || c > '9'))) continue;
    if (character_filter) {
      // The filter sees the text as it would stand with the characters accepted so far, and its
      // position is a byte offset into that string. It may return a different character, which is
      // what gets added.
      std::string so_far = base.substr(0, at) + add + base.substr(at);
      c = character_filter(so_far, at + add.size(), c);
    }
    if (c == 0) continue;
    quellor::utf8::Append(add, c);
    ++count;
  }
  return add;
}

// With a limit of 5, "hello" and "ell" selected, inserting "abcd" works on "ho": "abc" is
// accepted, "d" is cut, and the result is "habco" with the caret at 4.
void InputField::Insert(const std::string& utf8) {
  if (read_only) return;
  size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
  std::string base = text_;
  base.erase(a, b - a);
  bool cut = false;
  std::string add = Accepted(base, a, utf8, &cut);
  // Runs before the content changes, and also when the field was already full and nothing is
  // accepted.
  if (cut) limit_reached_.Invoke();
  if (add.empty()) return;  // nothing accepted: the selection stays
  base.insert(a, add);
  Change(std::move(base), a + add.size());
}

void InputField::OnTextInput(const std::string& utf8) {
  // Committed text takes the place of the composition, which would otherwise be shown next to it.
  composition_.clear();
  Insert(utf8);
  // Insert returns without a redraw when it accepts nothing, yet the cleared composition must
  // still vanish from the label.
  UpdateVisuals();
}

// Leaves text_ alone and runs no listeners; reaching the limit here is not announced, as no cut
// flag is passed.
void InputField::OnComposition(const std::string& utf8, int cursor) {
  if (read_only) return;
  size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
  std::string base = text_;
  base.erase(a, b - a);
  // What a commit would keep, so the field never shows what it is going to refuse.
  composition_ = Accepted(base, a, utf8);
  // The filters may have shortened the text, so a cursor of 3 in a composition cut to 2 code
  // points becomes 2.
  composition_cursor_ = std::clamp(cursor, 0, static_cast<int>(quellor::utf8::Length(composition_)));
  blink_ = 0;
  UpdateVisuals();
}

// Returns true when the field claims the key, even if the key has no effect here.
bool InputField::OnEditKey(Key key, bool shift) {
  if (!editing_ || !IsFocused()) return false;
  // The letters and Space arrive as text as well; the back key and Up and Down stay
  // the window's.
  bool typed = key == Key::Space || key == Key::H || key == Key::S || key == Key::B;
  // Claimed without any action: the character itself comes through OnTextInput.
  if (typed) return true;
  bool editing_key = key == Key::Enter || key == Key::Tab || key == Key::Left || key == Key::Right ||
                     key == Key::Home || key == Key::End || key == Key::Backspace || key == Key::Delete;
  if (!editing_key) return false;
  if (!composition_.empty()) return true;  // the input method's keys while it composes
  size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
  switch (key) {
    case Key::Enter:
      EndEdit();
      submit_.Invoke(text_);
      break;
    case Key::Tab:
      FocusNeighbour(shift);
      break;
    case Key::Left:
      // Without Shift a selection collapses to its near end: with anchor 1 and caret 4, Left goes
      // to 1 and Right to 4. With Shift the caret moves one character and the anchor stays.
      MoveCaret(HasSelection() && !shift ? a : PreviousBoundary(caret_), shift);
      break;
    case Key::Right:
      MoveCaret(HasSelection() && !shift ? b : NextBoundary(caret_), shift);
      break;
    case Key::Home:
      MoveCaret(0, shift);
      break;
    case Key::End:
      MoveCaret(text_.size(), shift);
      break;
    case Key::Backspace:
    case Key::Delete:
      if (read_only) break;
      if (HasSelection()) {
        DeleteSelection();
      } else {
        size_t from = key == Key::Backspace ? PreviousBoundary(caret_) : caret_;
        size_t to = key == Key::Backspace ? caret_ : NextBoundary(caret_);
        // Backspace at the start or Delete at the end has an empty range, so nothing changes.
        if (from == to) break;
        std::string next = text_;
        next.erase(from, to - from);
        Change(std::move(next), from);
      }
      break;
    default:
      break;
  }
  return true;
}

void InputField::OnEditCommand(EditCommand command) {
  if (!editing_ || !IsFocused()) return;
  Clipboard& clipboard = Engine::Current().SystemClipboard();
  switch (command) {
    case EditCommand::SelectAll:
      anchor_ = 0;
      caret_ = text_.size();
      UpdateVisuals();
      break;
    case EditCommand::Copy:
    case EditCommand::Cut:
      // A masked field's content never leaves it.
      if (!HasSelection() || Masked()) break;
      clipboard.SetText(SelectedText());
      // On a read-only field Cut acts as Copy.
      if (command == EditCommand::Cut && !read_only) DeleteSelection();
      break;
    case EditCommand::Paste:
      Insert(clipboard.GetText());
      break;
  }
}

// If no ancestor holds a second usable field, the focus stays where it is.
void InputField::FocusNeighbour(bool backwards) {
  // The nearest ancestor holding other fields is the window they share.
  for (GameObject* o = Object().Parent(); o; o = o->Parent()) {
    std::vector<InputField*> fields;
    for (InputField* f : o->GetComponentsInChildren<InputField>())
      if (f == this || (f->ActiveAndEnabled() && f->interactable && !f->read_only)) fields.push_back(f);
    if (fields.size() < 2) continue;
    auto me = std::find(fields.begin(), fields.end(), this);
    size_t i = static_cast<size_t>(me - fields.begin());
    // Adding size - 1 steps back without going below zero in unsigned arithmetic: of three fields,
    // index 0 backwards gives (0 + 2) % 3 = 2. The current field is always in the list, even when
    // read-only, so the find above succeeds.
    InputField* next = fields[(i + (backwards ? fields.size() - 1 : 1)) % fields.size()];
    next->Focus();
    // Selects the whole content of the field just entered, so typing replaces it.
    next->anchor_ = 0;
    next->caret_ = next->text_.size();
    next->UpdateVisuals();
    return;
  }
}

// Null when there is no such child or it has no Text; the field's own object is not accepted as
// its label.
Text* InputField::Label() const {
  GameObject* t = Object().FindChild(text_name, true);
  return t && t != &Object() ? t->GetComponent<Text>() : nullptr;
}

float InputField::Advance(const Text& label, const std::string& utf8) const {
  if (utf8.empty()) return 0;
  return Engine::Current().Measurer().Advance(utf8, label.ShownFontSize()) * label.Rect().WorldScale().x;
}

std::vector<TextMeasurer::CharacterSpan> InputField::ShownSpans(const Text& label) const {
  std::vector<TextMeasurer::CharacterSpan> spans =
      Engine::Current().Measurer().CharacterSpans(ShownText(), label.ShownFontSize());
  const float scale = label.Rect().WorldScale().x;
  // Measured in the label's own units; scaling puts the spans in the canvas units used by pointers
  // and boxes.
  for (auto& span : spans) span.left *= scale, span.right *= scale;
  return spans;
}

size_t InputField::ShownIndex(size_t at) const { return quellor::utf8::Length(ShownPrefix(at)); }

float InputField::TextLeft(const Text& label, float width) const {
  Bounds r = label.Rect().WorldRect();
  // Relies on the alignment values running left, centre, right within each row of three. For a box
  // from 100 to 300 and a width of 80, the left edges are 100, 160 and 220.
  int column = static_cast<int>(label.alignment) % 3;
  return column == 0 ? r.min.x : column == 1 ? (r.min.x + r.max.x - width) / 2 : r.max.x - width;
}

std::string InputField::ShownPrefix(size_t at) const {
  // An offset at the caret stops before the composition. With "abcd", the caret at 2 and "xy"
  // composed, offset 2 gives "ab" and offset 3 gives "abxyc".
  std::string prefix = at <= caret_ || composition_.empty()
                           ? text_.substr(0, at)
                           : text_.substr(0, caret_) + composition_ + text_.substr(caret_, at - caret_);
  // One mask character per code point keeps shown indexes the same whether masked or not.
  return Masked() ? Repeat(mask_character, quellor::utf8::Length(prefix)) : prefix;
}

std::string InputField::ShownText() const {
  std::string shown = text_.substr(0, caret_) + composition_ + text_.substr(caret_);
  return Masked() ? Repeat(mask_character, quellor::utf8::Length(shown)) : shown;
}

size_t InputField::OffsetAt(float canvas_x) const {
  Text* label = Label();
  if (!label) return text_.size();
  // offset_x carries the scrolling, so a press on a scrolled field is matched to the characters
  // where they are drawn.
  float left = TextLeft(*label, Advance(*label, ShownText())) + label->offset_x * label->Rect().WorldScale().x;
  const auto spans = ShownSpans(*label);
  size_t best = 0;
  float best_distance = std::abs(canvas_x - (left + CaretStop(spans, 0)));
  for (size_t at = NextBoundary(0); at <= text_.size(); at = NextBoundary(at)) {
    float d = std::abs(canvas_x - (left + CaretStop(spans, ShownIndex(at))));
    if (d < best_distance) best = at, best_distance = d;
    // NextBoundary returns the size again at the end, so without this break the loop would not
    // finish.
    if (at == text_.size()) break;
  }
  return best;
}

void InputField::OnPointerDown(const PointerEvent& e) {
  if (!interactable) return;
  Focus();
  if (!IsFocused()) return;
  // Focus has already redrawn the label by now, so the position is matched against the editing
  // layout.
  size_t at = OffsetAt(e.position.x);
  caret_ = anchor_ = at;
  blink_ = 0;
  UpdateVisuals();
}

bool InputField::OnDragBegin(const PointerEvent& e) {
  // A sideways drag selects; an upright one is left to a list around the field.
  return IsFocused() && std::abs(e.delta.x) >= std::abs(e.delta.y);
}

void InputField::OnDrag(const PointerEvent& e) {
  // The anchor stays where the press put it, which is what makes the drag a selection.
  caret_ = OffsetAt(e.position.x);
  UpdateVisuals();
}

void InputField::OnFrame() {
  if (!IsFocused()) return;
  blink_ += Engine::Current().Time().unscaled_frame_time;
  // Toggles the caret alone; the text and the other bars need no new layout for a blink.
  if (Image* caret = caret_bar_.Get()) caret->Object().SetActive(CaretShown());
}

// Takes canvas coordinates and converts them to the field's units from its centre: in a field from
// 100 to 300 at scale 2, a bar from 140 to 160 gets position -25 and width 10.
void InputField::PlaceBar(Image* bar, float left, float right, float bottom, float top) {
  if (!bar) return;
  RectTransform& mine = Object().Rect();
  Bounds field = mine.WorldRect();
  Vec2 scale = mine.WorldScale();
  // A field scaled to nothing would divide by zero below, so the bar keeps its earlier place.
  if (scale.x == 0 || scale.y == 0) return;
  RectTransform& r = bar->Object().Rect();
  r.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
  r.pivot = {0.5f, 0.5f};
  r.anchored_position = {((left + right) / 2 - (field.min.x + field.max.x) / 2) / scale.x,
                         ((bottom + top) / 2 - (field.min.y + field.max.y) / 2) / scale.y};
  r.size_delta = {(right - left) / scale.x, (top - bottom) / scale.y};
}

void InputField::UpdateVisuals() {
  if (GameObject* p = Object().FindChild(placeholder_name, true); p && p != &Object())
    p->SetActive(text_.empty() && composition_.empty());
  Text* label = Label();
  if (!label) return;
  label->rich_text = false;
  label->wrap = false;
  label->clip = true;
  std::string shown = ShownText();
  label->SetText(shown);
  bool focused = editing_ && IsFocused();
  // At rest a name too long for the field shows its start and ends with "…"; while
  // editing it scrolls to the caret instead.
  label->ellipsis = !focused;
  if (!focused) {
    scroll_ = 0;
    label->offset_x = 0;
    for (const Ref<Image>& bar : {caret_bar_, composition_bar_, focus_bar_})
      if (Image* b = bar.Get()) b->Object().SetActive(false);
    for (const Ref<Image>& bar : selection_bars_)
      if (Image* b = bar.Get()) b->Object().SetActive(false);
    return;
  }

  // Scroll so that the caret stays inside the text's box.
  Bounds box = label->Rect().WorldRect();
  float box_width = box.Width();
  float width = Advance(*label, shown);
  // Where characters are drawn, not how wide a prefix is: in a right-to-left name the
  // caret after the first letter stands at that letter's left edge.
  const auto spans = ShownSpans(*label);
  const size_t composition_length = quellor::utf8::Length(composition_);
  const size_t caret_index =
      ShownIndex(caret_) + std::min(composition_length, static_cast<size_t>(std::max(0, composition_cursor_)));
  float caret_x = CaretStop(spans, caret_index);
  if (width + kCaretWidth <= box_width) {
    scroll_ = 0;
  } else {
    // Moves the view no further than needed: in a box 100 wide with the caret at 150, a scroll of
    // 0 becomes 53.5 and one of 80 stays.
    scroll_ = std::clamp(scroll_, caret_x + kCaretWidth - box_width, caret_x);
    // After a deletion this pulls the text back, so no gap opens behind its end.
    scroll_ = std::clamp(scroll_, 0.0f, width + kCaretWidth - box_width);
  }
  float natural_left = TextLeft(*label, width);
  float left = scroll_ > 0 || width + kCaretWidth > box_width ? box.min.x - scroll_ : natural_left;
  Vec2 scale = label->Rect().WorldScale();
  // The label still aligns itself, so the offset is the difference from that place. Centred text
  // 200 wide in a box from 0 to 100 starts at -50; with a scroll of 53.5 it should start at -53.5,
  // giving -3.5 at scale 1.
  label->offset_x = scale.x != 0 ? (left - natural_left) / scale.x : 0;

  float line = std::min(box.Height(), Engine::Current().Measurer().LineHeight(label->font_size) * scale.y);
  float mid = (box.min.y + box.max.y) / 2;
  float bottom = mid - line / 2, top = mid + line / 2;
  if (Image* caret = caret_bar_.Get()) {
    // A fully transparent label would hide the caret, so caret_color is used for it instead.
    caret->color = label->color.a > 0 ? label->color : caret_color;
    PlaceBar(caret, left + caret_x, left + caret_x + kCaretWidth, bottom, top);
    caret->Object().SetActive(CaretShown());
  }
  // A selection crossing a change of direction is drawn as several stretches.
  std::vector<std::pair<float, float>> stretches;
  if (HasSelection()) {
    for (auto [a, b] : SpanStretches(spans, ShownIndex(std::min(anchor_, caret_)), ShownIndex(std::max(anchor_, caret_)))) {
      // Cut to the visible box; a stretch scrolled wholly out of view ends up with b <= a and is
      // dropped.
      a = std::max(box.min.x, left + a), b = std::min(box.max.x, left + b);
      if (b > a) stretches.emplace_back(a, b);
    }
  }
  while (selection_bars_.size() < stretches.size()) selection_bars_.push_back(MakeBar("Input_Selection", selection_color, true));
  for (size_t i = 0; i < selection_bars_.size(); ++i) {
    Image* selection = selection_bars_[i].Get();
    if (!selection) continue;
    if (i < stretches.size()) PlaceBar(selection, stretches[i].first, stretches[i].second, bottom, top);
    // Bars beyond the current number of stretches are hidden and kept for a later selection.
    selection->Object().SetActive(i < stretches.size());
  }
  if (Image* underline = composition_bar_.Get()) {
    bool on = focused && !composition_.empty();
    if (on) {
      const size_t from = ShownIndex(caret_);
      auto pieces = SpanStretches(spans, from, from + composition_length);
      float a = pieces.empty() ? caret_x : pieces.front().first;
      float b = pieces.empty() ? caret_x : pieces.back().second;
      // Takes the colour chosen for the caret above, so the caret has to be updated first.
      underline->color = caret_bar_ ? caret_bar_->color : caret_color;
      PlaceBar(underline, left + a, left + b, bottom - 2, bottom);
    }
    underline->Object().SetActive(on);
  }
  if (Image* mark = focus_bar_.Get()) {
    // An underline inside the field's frame, clear of its rounded corners.
    Bounds field = Object().Rect().WorldRect();
    // An eighth of the width, at most 16: a field 80 wide gets 10, one 200 wide gets 16.
    float inset = std::min(16.0f, field.Width() / 8);
    PlaceBar(mark, field.min.x + inset, field.max.x - inset, field.min.y + 7, field.min.y + 11);
    mark->Object().SetActive(focused);
  }
}

}  // namespace engine
