#pragma once
// Stored preferences: a persistent table from key to an int, a float or a string, in
// the player's configuration folder ($XDG_CONFIG_HOME/quellor/preferences.json). Every
// change is written at once, atomically (atomic_file.h); setting the value a key already
// holds (once written) writes nothing. A file that cannot be read
// as preferences is kept aside as preferences.json.corrupt, read as empty and
// reported once in the debug log. Secrets never go here (protected_storage.h).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class Preferences {
 public:
  explicit Preferences(std::filesystem::path file);

  bool HasKey(std::string_view key) const;
  // The stored value, or fallback when the key is missing or holds another type.
  int GetInt(std::string_view key, int fallback = 0) const;
  float GetFloat(std::string_view key, float fallback = 0) const;
  std::string GetString(std::string_view key, std::string fallback = {}) const;

  void SetInt(std::string_view key, int value);
  void SetFloat(std::string_view key, float value);
  void SetString(std::string_view key, std::string value);
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // False when the last write failed (logged; the table in memory is kept).
  bool LastWriteOk() const { return last_write_ok_; }
  const std::filesystem::path& File() const { return file_; }

  // Test seam: the next writes stop after this many bytes, as if the process died.
  void SimulateCrashAfterBytes(std::optional<size_t> bytes) { crash_after_ = bytes; }

 private:
  using Value = std::variant<int, float, std::string>;
  void Load();
  void Set(std::string_view key, Value value);
  void Write();

  std::filesystem::path file_;
  std::map<std::string, Value, std::less<>> values_;
  bool last_write_ok_ = true;
  std::optional<size_t> crash_after_;
};

}  // namespace engine
