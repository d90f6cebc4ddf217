/*
 * Checks that preferences, protected secrets and the atomic file writer leave the right bytes on
 * disk, also after an interrupted write or a damaged file. The harness supplies the folders.
 * Preferences are mostly written through one object and read back through a newly built one, since
 * only a new object shows what reached the file. Secrets are also checked for owner-only
 * permissions and for staying out of the preferences and the log.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "engine/atomic_file.h"
#include "engine/engine.h"
#include "engine/preferences.h"
#include "engine/protected_storage.h"
#include "engine/resource_store.h"
#include "test_assets.h"

namespace {

namespace fs = std::filesystem;

class Storage : public ::testing::Test {
 protected:
  // Declared first because config is read from the harness and file is built from config.
  engine::Harness h{TestAssetsOptions()};
  fs::path config = h.GetEngine().Paths().config;
  fs::path file = config / "preferences.json";
};

TEST_F(Storage, PreferencesPersistTypedValuesAcrossRuns) {
  {
    engine::Preferences p(file);
    p.SetInt("Music_Flag", 1);
    p.SetFloat("Sound_Volume", 0.35f);
    p.SetString("Login_Name", "ada");
    p.SetString("Unicode", "\xe4\xb8\xad\"quote\"");
    EXPECT_TRUE(p.LastWriteOk());
  }
  engine::Preferences again(file);
  EXPECT_EQ(again.GetInt("Music_Flag"), 1);
  EXPECT_EQ(again.GetFloat("Sound_Volume"), 0.35f);
  EXPECT_EQ(again.GetString("Login_Name"), "ada");
  EXPECT_EQ(again.GetString("Unicode"), "\xe4\xb8\xad\"quote\"");
  // Missing keys and keys of another type give the fallback.
  EXPECT_EQ(again.GetInt("Nope", 7), 7);
  EXPECT_EQ(again.GetInt("Login_Name", 3), 3);
  EXPECT_EQ(again.GetString("Music_Flag", "x"), "x");
  again.SetString("Broken", "a\xff\xfe b");  // not UTF-8: stored with replacement characters
  EXPECT_TRUE(again.LastWriteOk());
  // Each of the two invalid bytes, ff and fe, becomes its own U+FFFD, encoded as ef bf bd.
  EXPECT_EQ(engine::Preferences(file).GetString("Broken"), "a\xef\xbf\xbd\xef\xbf\xbd b");
  again.DeleteKey("Music_Flag");
  EXPECT_FALSE(engine::Preferences(file).HasKey("Music_Flag"));
}

// A value set again unchanged is not written again (the file, taken away here, stays
// away); a changed one is.
TEST_F(Storage, PreferencesWriteOnlyChanges) {
  engine::Preferences p(file);
  p.SetInt("Music_Flag", 1);
  p.SetFloat("Music_Volume", 0.5f);
  p.SetString("Login_Name", "ada");
  ASSERT_TRUE(fs::remove(file));
  p.SetInt("Music_Flag", 1);
  p.SetFloat("Music_Volume", 0.5f);
  p.SetString("Login_Name", "ada");
  EXPECT_FALSE(fs::exists(file));
  // One change writes the whole set, so the two unchanged values come back from memory into the
  // new file.
  p.SetFloat("Music_Volume", 0.25f);
  ASSERT_TRUE(fs::exists(file));
  engine::Preferences again(file);
  EXPECT_EQ(again.GetInt("Music_Flag"), 1);
  EXPECT_EQ(again.GetFloat("Music_Volume"), 0.25f);
  EXPECT_EQ(again.GetString("Login_Name"), "ada");
  again.SetString("Music_Flag", "1");  // another type is a change
  EXPECT_EQ(engine::Preferences(file).GetString("Music_Flag"), "1");
}

TEST_F(Storage, CrashMidWriteKeepsTheLastCompleteFile) {
  engine::Preferences p(file);
  p.SetInt("Select_Page", 2);
  for (size_t cut : {0u, 1u, 10u, 30u}) {
    p.SimulateCrashAfterBytes(cut);
    p.SetInt("Select_Page", 99);
    // Long enough that the new content exceeds the largest cut of 30 bytes, so each write is
    // broken off.
    p.SetString("More", std::string(200, 'x'));
    EXPECT_FALSE(p.LastWriteOk());
    engine::Preferences after_crash(file);
    EXPECT_EQ(after_crash.GetInt("Select_Page"), 2) << cut;
    EXPECT_FALSE(after_crash.HasKey("More")) << cut;
  }
  p.SimulateCrashAfterBytes(std::nullopt);
  p.SetInt("Select_Page", 3);
  EXPECT_EQ(engine::Preferences(file).GetInt("Select_Page"), 3);
}

TEST_F(Storage, CorruptFileReadsAsEmptyIsKeptAsideAndLoggedOnce) {
  fs::create_directories(config);
  // Cut-off JSON, an array instead of an object, a value that contradicts its type tag, and an
  // empty file.
  for (const char* bad : {"{\"Music_Flag\": {\"int\": 1", "[1, 2]", "{\"a\": {\"int\": \"x\"}}", ""}) {
    std::ofstream(file) << bad;
    size_t lines = h.Log().size();
    engine::Preferences p(file);
    EXPECT_FALSE(p.HasKey("Music_Flag")) << bad;
    // One line when the damage is found; the later write and reread add none.
    EXPECT_EQ(h.Log().size(), lines + 1) << bad;
    EXPECT_TRUE(fs::exists(config / "preferences.json.corrupt"));
    EXPECT_FALSE(fs::exists(file));
    p.SetInt("Fresh", 1);
    EXPECT_EQ(engine::Preferences(file).GetInt("Fresh"), 1);
    EXPECT_EQ(h.Log().size(), lines + 1);
  }
}

TEST_F(Storage, EngineKeepsPreferencesInTheConfigFolder) {
  engine::Prefs().SetInt("Screen_FrameRate", 30);
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(Storage, ProtectedFileIsPrivateSeparateAndNeverLogged) {
  const std::string secret = "s3cr3t-login-key";
  engine::ProtectedStorage& secrets = engine::Secrets();
  EXPECT_EQ(secrets.Kind(), "file");
  EXPECT_FALSE(secrets.Get("Login_Key"));
  ASSERT_TRUE(secrets.Set("Login_Key", secret));
  EXPECT_EQ(secrets.Get("Login_Key"), secret);
  // A reference cast throws std::bad_cast if the store is of another kind.
  auto& file_store = dynamic_cast<engine::FileProtectedStorage&>(secrets);
  struct stat st {};
  ASSERT_EQ(stat(file_store.File().c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(file_store.File().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Not in the preferences, not in the log.
  engine::Prefs().SetInt("Other", 1);
  // ReadFile's result is dereferenced, so the SetInt above also serves to have the file there.
  EXPECT_EQ(engine::ResourceStore::ReadFile(file)->find(secret), std::string::npos);
  for (const auto& line : h.Log()) EXPECT_EQ(line.find(secret), std::string::npos);
  EXPECT_TRUE(secrets.Remove("Login_Key"));
  EXPECT_FALSE(secrets.Get("Login_Key"));
}

TEST_F(Storage, UnreachableSecretServiceFallsBackToTheFile) {
  const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied, because setenv may invalidate the pointer getenv returned.
  std::string saved = old ? old : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (h.Folder() / "no-bus").string()).c_str(), 1);
  auto store = engine::ProtectedStorage::Open(h.GetEngine().Paths().data, true);
  // Restored before the expectations. A variable that was unset is removed again, not left empty,
  // so later tests see the same environment.
  if (old) setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  else unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(store->Kind(), "file");
  EXPECT_TRUE(store->Set("Login_Key", "k"));
  EXPECT_EQ(store->Get("Login_Key"), "k");
}

TEST_F(Storage, CorruptProtectedFileReadsAsEmptyWithoutLoggingItsContent) {
  engine::FileProtectedStorage store(h.Folder() / "p" / "secrets.json");
  std::filesystem::create_directories(h.Folder() / "p");
  std::ofstream(store.File()) << "{\"Login_Key\": \"half-written-secret";
  EXPECT_FALSE(store.Get("Login_Key"));
  // Parser messages often quote their input, which here would put part of the secret in the log.
  for (const auto& line : h.Log()) EXPECT_EQ(line.find("half-written-secret"), std::string::npos);
  EXPECT_TRUE(store.Set("Login_Key", "fresh"));
  EXPECT_EQ(store.Get("Login_Key"), "fresh");
}

TEST_F(Storage, AtomicWriteSetsTheModeWhateverTheUmask) {
  // With no umask to strip bits, 0600 can only come from the writer itself. The old value goes
  // back before the first ASSERT, which could leave the test early.
  mode_t old = umask(0);
  fs::path f = h.Folder() / "x" / "y.bin";
  EXPECT_TRUE(engine::WriteFileAtomically(f, "abc", 0600, true));
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(*engine::ResourceStore::ReadFile(f), "abc");
}

}  // namespace
