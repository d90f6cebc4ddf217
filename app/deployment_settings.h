#pragma once
// What a deployment changes without a new build: the game server's address, the
// maker's home and store pages, the advertising identifiers and where the login key
// is kept. Read from the shipped settings file, then environment variables, then
// command-line overrides, each later one winning.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellor::app {

struct DeploymentSettings {
  std::string server_url;  // empty: the embedded server
  // A server address the address rule refused: named on screen as unreachable, never
  // replaced by the embedded server.
  std::string refused_server_url;
  std::string server_ca_file;  // trusted for the game server (its own certificate or CA)
  // The link's patience, in seconds: a reply that moves no byte for this long has
  // failed; passing failures are tried again for this long before the link is lost.
  std::string server_stall_timeout = "30";
  std::string server_retry_window = "60";
  std::string home_page_url;
  std::string store_page_url;
  std::string ad_app_key;
  std::string ad_banner_id;
  std::string ad_interstitial_id;
  std::string ad_rewarded_id;
  std::string protected_storage = "keyring";  // "keyring" or "file"
  // Base of Facebook's Graph API: profile pictures under it are asked for their address.
  std::string facebook_graph_url = "https://graph.facebook.com/";
};

// Every setting: its key in the [Deployment] section and its environment variable.
struct SettingName {
  const char* key;
  const char* env;
  std::string DeploymentSettings::*field;
};
const std::vector<SettingName>& SettingNames();

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// The process environment.
std::optional<std::string> ProcessEnv(const char* name);

// From the settings file text (may be empty), the environment and overrides by key
// (case-insensitive). Values that cannot be used are refused with one message each in
// problems, and the setting keeps its previous value.
DeploymentSettings ResolveSettings(std::string_view file_text, const EnvLookup& env,
                                   const std::vector<std::pair<std::string, std::string>>& overrides,
                                   std::vector<std::string>& problems);

}  // namespace quellor::app
