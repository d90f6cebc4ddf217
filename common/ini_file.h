#pragma once
// INI documents: named sections of named string keys, read from and written to text.
// Names are trimmed of Unicode white space and compared case-insensitively
// (locale-independent simple case folding, see text_utf8.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class IniFile {
 public:
  class IniSection;

  class IniKey {
   public:
    IniKey(std::string name, IniSection* section) : m_sKey(std::move(name)), m_section(section) {}
    const std::string& Name() const { return m_sKey; }
    const std::string& Value() const { return m_sValue; }
    void Set_Value(std::string value) { m_sValue = std::move(value); }
    IniSection* Section() const { return m_section; }

   private:
    std::string m_sKey;
    std::string m_sValue;
    IniSection* m_section;
  };

  class IniSection {
   public:
    IniSection(IniFile* file, std::string name) : m_pIniFile(file), m_sSection(std::move(name)) {}
    IniSection(const IniSection&) = delete;
    IniSection& operator=(const IniSection&) = delete;

    const std::string& Name() const { return m_sSection; }
    IniFile* File() const { return m_pIniFile; }
    // Every key, in insertion order.
    std::vector<IniKey*> Keys() const;
    size_t Key_Count() const { return m_keys.size(); }
    // Null when the trimmed name is empty.
    IniKey* AddKey(std::string_view sKey);
    IniKey* GetKey(std::string_view sKey) const;

   private:
    IniFile* m_pIniFile;
    std::string m_sSection;
    std::vector<std::unique_ptr<IniKey>> m_keys;
    std::unordered_map<std::string, size_t> m_index;  // folded name -> position in m_keys
  };

  IniFile() = default;
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  void LoadFromText(std::string_view _text, bool bMerge);
  std::string Get_Text() const;

  IniSection* AddSection(std::string_view sSection);
  IniSection* GetSection(std::string_view sSection) const;
  // Every section, in insertion order.
  std::vector<IniSection*> Sections() const;
  bool RemoveAllSections();

  std::string GetValue_AsString(std::string_view sSection, std::string_view sKey,
                                std::string_view Default) const;
  int32_t GetValue_AsInt(std::string_view sSection, std::string_view sKey, int32_t Default) const;
  bool SetKeyValue(std::string_view sSection, std::string_view sKey, std::string_view sValue);

 private:
  std::vector<std::unique_ptr<IniSection>> m_sections;
  std::unordered_map<std::string, size_t> m_index;  // folded name -> position in m_sections
};

namespace quellor {
// A 32-bit signed decimal integer with optional surrounding white space and sign;
// nothing for anything else (fractions, letters, empty text, out of range).
std::optional<int32_t> ParseInt32(std::string_view text);
// The items of a comma-separated value, empty ones kept ("" gives one empty item).
std::vector<std::string_view> SplitCommas(std::string_view text);
}  // namespace quellor
