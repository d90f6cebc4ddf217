/*
 * Builds the settings by offering values to Apply one at a time, weakest source first, so that a
 * later accepted value overwrites an earlier one. For each entry of the SettingNames table the
 * file's value comes first, then the environment's; the overrides follow once the whole table is
 * done. Apply either stores the text in the field the entry points to, or adds a message to
 * problems and leaves that field alone.
 */
#include "app/deployment_settings.h"

#include <algorithm>
#include <cstdlib>

#include "common/ascii_text.h"
#include "common/ini_file.h"
#include "common/web_address.h"

namespace quellor::app {
namespace {

constexpr const char* kSection = "Deployment";

std::string Trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string_view::npos ? std::string() : std::string(s.substr(a, b - a + 1));
}

// The key's ending alone decides: a new setting whose key ends in "_Url" gets the address check in
// Apply without further code.
bool IsUrlSetting(const SettingName& n) { return quellor::AsciiLower(n.key).ends_with("_url"); }

// Applies one value; false (with a message) when it cannot be used.
bool Apply(DeploymentSettings& s, const SettingName& n, const std::string& value, const std::string& from,
           std::vector<std::string>& problems) {
  if (std::string why; IsUrlSetting(n) && !value.empty() && !quellor::IsAllowedWebAddress(value, &why)) {
    problems.push_back(std::string(n.key) + " from " + from + ": " + why + ": " + value);
    // Kept beside server_url, which still holds the earlier value; ConnectServer prefers the
    // refused address when there is one.
    if (n.field == &DeploymentSettings::server_url) s.refused_server_url = value;
    return false;
  }
  if (n.field == &DeploymentSettings::server_stall_timeout || n.field == &DeploymentSettings::server_retry_window) {
    char* end = nullptr;
    const double seconds = std::strtod(value.c_str(), &end);
    // Empty text needs its own test, since strtod then stops where the text ends. "30s" fails on
    // the leftover "s", and the negated range also turns away NaN.
    if (value.empty() || end != value.c_str() + value.size() || !(seconds >= 0 && seconds <= 3600)) {
      problems.push_back(std::string(n.key) + " from " + from + ": must be seconds from 0 to 3600: " + value);
      return false;
    }
  }
  // A later source with a usable address, or an empty one, cancels an earlier refusal.
  if (n.field == &DeploymentSettings::server_url) s.refused_server_url.clear();
  if (n.field == &DeploymentSettings::protected_storage && value != "keyring" && value != "file") {
    problems.push_back(std::string(n.key) + " from " + from + ": must be keyring or file: " + value);
    return false;
  }
  s.*n.field = value;
  return true;
}

}  // namespace

const std::vector<SettingName>& SettingNames() {
  static const std::vector<SettingName> names{
      {"Server_Url", "QUELLOR_SERVER_URL", &DeploymentSettings::server_url},
      {"Server_Ca_File", "QUELLOR_SERVER_CA_FILE", &DeploymentSettings::server_ca_file},
      {"Server_Stall_Timeout", "QUELLOR_SERVER_STALL_TIMEOUT", &DeploymentSettings::server_stall_timeout},
      {"Server_Retry_Window", "QUELLOR_SERVER_RETRY_WINDOW", &DeploymentSettings::server_retry_window},
      {"Home_Page_Url", "QUELLOR_HOME_PAGE_URL", &DeploymentSettings::home_page_url},
      {"Store_Page_Url", "QUELLOR_STORE_PAGE_URL", &DeploymentSettings::store_page_url},
      {"Ad_App_Key", "QUELLOR_AD_APP_KEY", &DeploymentSettings::ad_app_key},
      {"Ad_Banner_Id", "QUELLOR_AD_BANNER_ID", &DeploymentSettings::ad_banner_id},
      {"Ad_Interstitial_Id", "QUELLOR_AD_INTERSTITIAL_ID", &DeploymentSettings::ad_interstitial_id},
      {"Ad_Rewarded_Id", "QUELLOR_AD_REWARDED_ID", &DeploymentSettings::ad_rewarded_id},
      {"Protected_Storage", "QUELLOR_PROTECTED_STORAGE", &DeploymentSettings::protected_storage},
      {"Facebook_Graph_Url", "QUELLOR_FACEBOOK_GRAPH_URL", &DeploymentSettings::facebook_graph_url},
  };
  return names;
}

// A variable that is set but empty gives an empty string, not nullopt, so it still reaches Apply
// and can blank a setting.
std::optional<std::string> ProcessEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

DeploymentSettings ResolveSettings(std::string_view file_text, const EnvLookup& env,
                                   const std::vector<std::pair<std::string, std::string>>& overrides,
                                   std::vector<std::string>& problems) {
  DeploymentSettings s;
  IniFile ini;
  ini.LoadFromText(file_text, false);
  for (const SettingName& n : SettingNames()) {
    // An absent key must not reach Apply: its empty fallback would blank defaults such as
    // facebook_graph_url.
    if (ini.GetSection(kSection) && ini.GetSection(kSection)->GetKey(n.key))
      Apply(s, n, Trim(ini.GetValue_AsString(kSection, n.key, "")), "the settings file", problems);
    if (env)
      if (auto v = env(n.env)) Apply(s, n, *v, n.env, problems);
  }
  // Applied in list order, so the last of several overrides for one key that Apply accepts wins.
  for (const auto& [key, value] : overrides) {
    const std::string wanted = quellor::AsciiLower(key);
    auto it = std::find_if(SettingNames().begin(), SettingNames().end(),
                           [&](const SettingName& n) { return quellor::AsciiLower(n.key) == wanted; });
    if (it == SettingNames().end()) {
      problems.push_back("unknown setting: " + key);
      continue;
    }
    Apply(s, *it, value, "the command line", problems);
  }
  return s;
}

}  // namespace quellor::app
