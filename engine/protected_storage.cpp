/*
 * Keeps secrets under string keys behind one interface with two backends, chosen in Open. The
 * first reaches the desktop's Secret Service through function pointers looked up in libsecret, and
 * is used only after a probe lookup comes back without an error. The second keeps a JSON object in
 * one file and reads it afresh on each call, so its only state is the path. In both, Get turns a
 * failure into nullopt, and Remove succeeds for a key that is not stored.
 */
#include "engine/protected_storage.h"

#include <sys/stat.h>
#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#include <libsecret/secret.h>
#endif

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "common/debug_log.h"
#include "engine/atomic_file.h"
#include "engine/resource_store.h"

namespace engine {
namespace {

// A file that gives no text counts as empty without a log line, as before the first Set. Text that
// does not parse, or is not an object, also counts as empty but is logged. The exception's message
// stays out of the log because it can quote the input, here a secret.
nlohmann::json ReadSecrets(const std::filesystem::path& file) {
  auto text = ResourceStore::ReadFile(file);
  if (!text) return nlohmann::json::object();
  try {
    auto doc = nlohmann::json::parse(*text);
    if (doc.is_object()) return doc;
  } catch (const nlohmann::json::exception&) {
  }
  quellor::DebugLog("Protected storage: " + file.string() + " is unreadable; treated as empty");
  return nlohmann::json::object();
}

#ifndef __EMSCRIPTEN__
// libsecret, loaded at run time so the game starts where it is not installed.
class SecretServiceStorage : public ProtectedStorage {
 public:
  static std::unique_ptr<SecretServiceStorage> Connect() {
    void* lib = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    auto s = std::unique_ptr<SecretServiceStorage>(new SecretServiceStorage(lib));
    // A symbol the library lacks leaves its pointer null; returning here destroys s, whose
    // destructor closes the library.
    if (!s->store_ || !s->lookup_ || !s->clear_ || !s->free_password_ || !s->free_error_) return nullptr;
    // A probe: a missing or locked-out service fails here, not later.
    GError* error = nullptr;
    gchar* v = s->lookup_(&Schema(), nullptr, &error, "key", "probe", nullptr);
    if (v) s->free_password_(v);
    if (error) {
      quellor::DebugLog(std::string("Protected storage: Secret Service unavailable (") + error->message + ")");
      // The error is freed before the return, since destroying s closes the library that
      // free_error_ points into.
      s->free_error_(error);
      return nullptr;
    }
    return s;
  }

  ~SecretServiceStorage() override { dlclose(lib_); }

  std::optional<std::string> Get(std::string_view key) override {
    std::string k(key);
    GError* error = nullptr;
    gchar* v = lookup_(&Schema(), nullptr, &error, "key", k.c_str(), nullptr);
    if (error) {
      free_error_(error);
      return std::nullopt;
    }
    if (!v) return std::nullopt;
    // Copied first, because the buffer is libsecret's and goes back through its own free function.
    std::string out(v);
    free_password_(v);
    return out;
  }

  bool Set(std::string_view key, std::string_view value) override {
    std::string k(key), v(value), label = "Quellor " + k;
    GError* error = nullptr;
    // The trailing arguments are attribute name and value pairs ended by nullptr, and must fit
    // Schema. An item already stored with the same attributes is updated, not doubled.
    gboolean ok = store_(&Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(), nullptr,
                         &error, "key", k.c_str(), nullptr);
    if (error) free_error_(error);
    return ok && !error;
  }

  bool Remove(std::string_view key) override {
    std::string k(key);
    GError* error = nullptr;
    // The result is ignored: it is also false when nothing matched, which counts as removed here.
    // Only an error is a failure.
    clear_(&Schema(), nullptr, &error, "key", k.c_str(), nullptr);
    if (error) {
      free_error_(error);
      return false;
    }
    return true;
  }

  std::string_view Kind() const override { return "secret-service"; }

 private:
  using StoreFn = gboolean (*)(const SecretSchema*, const gchar*, const gchar*, const gchar*,
                               GCancellable*, GError**, ...);
  using LookupFn = gchar* (*)(const SecretSchema*, GCancellable*, GError**, ...);
  using ClearFn = gboolean (*)(const SecretSchema*, GCancellable*, GError**, ...);
  using FreePasswordFn = void (*)(gchar*);
  using FreeErrorFn = void (*)(GError*);

  explicit SecretServiceStorage(void* lib) : lib_(lib) {
    store_ = reinterpret_cast<StoreFn>(dlsym(lib, "secret_password_store_sync"));
    lookup_ = reinterpret_cast<LookupFn>(dlsym(lib, "secret_password_lookup_sync"));
    clear_ = reinterpret_cast<ClearFn>(dlsym(lib, "secret_password_clear_sync"));
    free_password_ = reinterpret_cast<FreePasswordFn>(dlsym(lib, "secret_password_free"));
    // g_error_free belongs to GLib, but dlsym on this handle also searches the libraries that
    // libsecret depends on.
    free_error_ = reinterpret_cast<FreeErrorFn>(dlsym(lib, "g_error_free"));
  }

  static const SecretSchema& Schema() {
    static const SecretSchema schema = [] {
      SecretSchema s{};
      s.name = "org.quellor.ProtectedStorage";
      s.flags = SECRET_SCHEMA_NONE;
      s.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
      s.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
      return s;
    }();
    return schema;
  }

  void* lib_;
  StoreFn store_ = nullptr;
  LookupFn lookup_ = nullptr;
  ClearFn clear_ = nullptr;
  FreePasswordFn free_password_ = nullptr;
  FreeErrorFn free_error_ = nullptr;
};
#endif

}  // namespace

std::optional<std::string> FileProtectedStorage::Get(std::string_view key) {
  auto doc = ReadSecrets(file_);
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool FileProtectedStorage::Set(std::string_view key, std::string_view value) {
  auto doc = ReadSecrets(file_);
  doc[std::string(key)] = std::string(value);
  // The replace handler turns bytes that are not valid UTF-8 into a replacement character; the
  // default handler would throw from dump.
  return WriteFileAtomically(file_, doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), 0600, true);
}

bool FileProtectedStorage::Remove(std::string_view key) {
  auto doc = ReadSecrets(file_);
  if (!doc.contains(key)) return true;
  doc.erase(std::string(key));
  return WriteFileAtomically(file_, doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), 0600, true);
}

std::unique_ptr<ProtectedStorage> ProtectedStorage::Open(const std::filesystem::path& data_folder,
                                                         bool use_secret_service) {
#ifdef __EMSCRIPTEN__
  // In the browser the data folder is the page's own IndexedDB store.
  (void)use_secret_service;
#else
  // Without a session bus, libsecret would try to start one; the file is the answer then.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (use_secret_service && bus && *bus) {
    // A failed connection falls through to the file; nothing is copied between the two stores.
    if (auto s = SecretServiceStorage::Connect()) return s;
  }
#endif
  return std::make_unique<FileProtectedStorage>(data_folder / "protected" / "secrets.json");
}

}  // namespace engine
