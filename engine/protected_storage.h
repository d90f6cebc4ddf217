#pragma once
// Protected storage for secrets such as the login key. On a Linux desktop with a
// running Secret Service (GNOME Keyring, KWallet...) the secrets live there, reached
// through libsecret loaded at run time; otherwise in a file only the user can read
// ($XDG_DATA_HOME/quellor/protected/secrets.json, mode 0600 in a 0700 folder), apart
// from the plain preferences. Values are never written to the debug log.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class ProtectedStorage {
 public:
  virtual ~ProtectedStorage() = default;
  // The stored value, or nullopt when there is none (or it cannot be read).
  virtual std::optional<std::string> Get(std::string_view key) = 0;
  virtual bool Set(std::string_view key, std::string_view value) = 0;
  virtual bool Remove(std::string_view key) = 0;
  // "secret-service" or "file".
  virtual std::string_view Kind() const = 0;

  // The Secret Service when use_secret_service and one answers on the session bus,
  // else the file under data_folder.
  static std::unique_ptr<ProtectedStorage> Open(const std::filesystem::path& data_folder,
                                                bool use_secret_service = true);
};

// The file form, usable on its own.
class FileProtectedStorage : public ProtectedStorage {
 public:
  explicit FileProtectedStorage(std::filesystem::path file) : file_(std::move(file)) {}
  std::optional<std::string> Get(std::string_view key) override;
  bool Set(std::string_view key, std::string_view value) override;
  bool Remove(std::string_view key) override;
  std::string_view Kind() const override { return "file"; }
  const std::filesystem::path& File() const { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace engine
