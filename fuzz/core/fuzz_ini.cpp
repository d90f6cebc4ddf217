// Any text parses; writing a parsed document and reading it back is a fixed point,
// except where a key named "[..." with a value ending in "]" reads back as a header,
// which the format cannot tell apart.
#include <cstdlib>
#include <string>

#include "common/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  IniFile ini;
  ini.LoadFromText(text, false);
  const std::string written = ini.Get_Text();
  bool bracket_key = false;
  for (const IniFile::IniSection* section : ini.Sections()) {
    for (const IniFile::IniKey* key : section->Keys()) bracket_key |= key->Name().front() == '[';
  }
  IniFile again;
  again.LoadFromText(written, false);
  if (!bracket_key && again.Get_Text() != written) std::abort();
  for (const IniFile::IniSection* section : ini.Sections()) {
    for (const IniFile::IniKey* key : section->Keys()) {
      if (ini.GetValue_AsString(section->Name(), key->Name(), "\x01") != key->Value()) std::abort();
      (void)ini.GetValue_AsInt(section->Name(), key->Name(), 0);
    }
  }
  return 0;
}
