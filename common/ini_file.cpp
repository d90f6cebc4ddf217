/*
 * Parses INI text into sections and keys, answers lookups with a default, and writes the document
 * back as text. Sections and keys each sit in an insertion-ordered vector of unique_ptr, with a
 * map from the folded, trimmed name to the position in that vector. LoadFromText and SetKeyValue
 * both go through AddSection and AddKey, which return the existing item for a known name, so
 * repeated sections merge and a later value replaces an earlier one. Section and key pointers stay
 * valid while more are added, until RemoveAllSections or the end of the IniFile.
 */
#include "ini_file.h"

#include <charconv>

#include "text_utf8.h"

namespace utf8 = quellor::utf8;

namespace quellor {

std::optional<int32_t> ParseInt32(std::string_view text) {
  text = utf8::Trim(text);
  // from_chars takes a leading minus but no plus, so the plus is removed here; the check after it
  // keeps "+-5" from being read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number out of range sets ec, and trailing text, such as the ".5" of "1.5", leaves end short
  // of the text's end.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> SplitCommas(std::string_view text) {
  std::vector<std::string_view> items;
  // The pass that finds no comma adds the rest and returns, so "a,,b" gives "a", "" and "b", and
  // "a," gives "a" and "". Items are untrimmed views into text, which must outlive them.
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    items.push_back(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    if (comma == std::string_view::npos) return items;
    start = comma + 1;
  }
}

}  // namespace quellor

// --- sections -----------------------------------------------------------------------

std::vector<IniFile::IniKey*> IniFile::IniSection::Keys() const {
  std::vector<IniKey*> keys;
  keys.reserve(m_keys.size());
  for (const auto& key : m_keys) keys.push_back(key.get());
  return keys;
}

IniFile::IniKey* IniFile::IniSection::AddKey(std::string_view sKey) {
  const std::string_view name = utf8::Trim(sKey);
  if (name.empty()) return nullptr;
  // The stored position is the one the new key is about to take, so the push_back must follow
  // directly. A known name changes nothing and keeps its first spelling.
  auto [it, inserted] = m_index.try_emplace(utf8::Fold(name), m_keys.size());
  if (inserted) m_keys.push_back(std::make_unique<IniKey>(std::string(name), this));
  return m_keys[it->second].get();
}

IniFile::IniKey* IniFile::IniSection::GetKey(std::string_view sKey) const {
  const auto it = m_index.find(utf8::Fold(utf8::Trim(sKey)));
  return it == m_index.end() ? nullptr : m_keys[it->second].get();
}

// --- document -----------------------------------------------------------------------

IniFile::IniSection* IniFile::AddSection(std::string_view sSection) {
  const std::string_view name = utf8::Trim(sSection);
  auto [it, inserted] = m_index.try_emplace(utf8::Fold(name), m_sections.size());
  if (inserted) m_sections.push_back(std::make_unique<IniSection>(this, std::string(name)));
  return m_sections[it->second].get();
}

IniFile::IniSection* IniFile::GetSection(std::string_view sSection) const {
  const auto it = m_index.find(utf8::Fold(utf8::Trim(sSection)));
  return it == m_index.end() ? nullptr : m_sections[it->second].get();
}

std::vector<IniFile::IniSection*> IniFile::Sections() const {
  std::vector<IniSection*> sections;
  sections.reserve(m_sections.size());
  for (const auto& section : m_sections) sections.push_back(section.get());
  return sections;
}

bool IniFile::RemoveAllSections() {
  // Positions in m_index refer to m_sections, so the two are cleared together.
  m_sections.clear();
  m_index.clear();
  return true;
}

std::string IniFile::GetValue_AsString(std::string_view sSection, std::string_view sKey,
                                       std::string_view Default) const {
  if (const IniSection* section = GetSection(sSection)) {
    if (const IniKey* key = section->GetKey(sKey)) return key->Value();
  }
  return std::string(Default);
}

int32_t IniFile::GetValue_AsInt(std::string_view sSection, std::string_view sKey,
                                int32_t Default) const {
  if (const IniSection* section = GetSection(sSection)) {
    if (const IniKey* key = section->GetKey(sKey)) {
      // A value that is present but not an integer gives Default, as a missing key does.
      return quellor::ParseInt32(key->Value()).value_or(Default);
    }
  }
  return Default;
}

bool IniFile::SetKeyValue(std::string_view sSection, std::string_view sKey,
                          std::string_view sValue) {
  // Tested first because AddKey returns null for an empty name, and so that a refused call adds no
  // section.
  if (utf8::Trim(sKey).empty()) return false;
  AddSection(sSection)->AddKey(sKey)->Set_Value(std::string(sValue));
  return true;
}

namespace {

// The name of a header line, or nothing when the line is not a header:
// [ name ] with white space allowed around every part, a name of two or more
// characters that neither starts with "[" or white space nor ends with "]" or white space.
std::optional<std::string_view> HeaderName(std::string_view line) {
  const std::string_view s = utf8::Trim(line);
  // The size test keeps a lone "[" from reaching the size() - 2 below, which would wrap around.
  if (s.size() < 2 || s.front() != '[' || s.back() != ']') return std::nullopt;
  const std::string_view name = utf8::Trim(s.substr(1, s.size() - 2));
  if (utf8::Length(name) < 2 || name.front() == '[' || name.back() == ']') return std::nullopt;
  return name;
}

// The key name of a key line: from the first non-space character up to the first
// white space or "=".
std::string_view KeyName(std::string_view line) {
  const std::string_view s = utf8::TrimStart(line);
  size_t pos = 0;
  while (pos < s.size() && s[pos] != '=') {
    size_t len = 0;
    // Decoding whole characters lets a multi-byte blank end the name too; "my key = 1" gives "my".
    if (utf8::IsSpace(utf8::Decode(s, pos, len))) break;
    pos += len;
  }
  return s.substr(0, pos);
}

}  // namespace

void IniFile::LoadFromText(std::string_view _text, bool bMerge) {
  if (!bMerge) RemoveAllSections();
  IniSection* current = nullptr;
  size_t pos = 0;
  while (pos < _text.size()) {
    size_t end = _text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = _text.size();
    const std::string_view line = _text.substr(pos, end - pos);
    pos = end;
    if (pos < _text.size()) pos += (_text[pos] == '\r' && pos + 1 < _text.size() && _text[pos + 1] == '\n') ? 2 : 1;

    if (line.empty()) continue;
    const std::string_view trimmed = utf8::Trim(line);
    if (!trimmed.empty() && trimmed.front() == '#') continue;
    // Headers are tested before "=", so "[a=b]" opens a section instead of setting a key.
    if (const auto name = HeaderName(line)) {
      current = AddSection(*name);
      continue;
    }
    // Lines before the first header of this text are dropped, even in a merge.
    if (current == nullptr) continue;
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos) {
      const std::string_view key_name = KeyName(line);
      if (key_name.empty()) continue;
      // The value is everything after the first "=", blanks included: "a = 1=2" stores " 1=2"
      // under "a".
      current->AddKey(key_name)->Set_Value(std::string(line.substr(eq + 1)));
      continue;
    }
    current->AddKey(trimmed);  // null for a line of white space only
  }
}

std::string IniFile::Get_Text() const {
  std::string text;
  for (const auto& section : m_sections) {
    text += '[';
    text += section->Name();
    text += "]\r\n";
    for (const IniKey* key : section->Keys()) {
      text += key->Name();
      if (!key->Value().empty()) {
        text += '=';
        text += key->Value();
      }
      text += "\r\n";
    }
  }
  return text;
}
