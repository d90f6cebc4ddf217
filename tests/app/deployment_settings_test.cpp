/*
 * Checks how deployment settings are put together from the configuration text, the environment and
 * the command-line overrides, in rising order of priority. ResolveSettings gets all three as
 * arguments, so the tests need neither a real file nor real environment variables. A value that is
 * not accepted adds an entry to problems and leaves the setting as the lower source or the default
 * had it. Most of the rules tested concern addresses: https anywhere, plain http only to this
 * machine.
 */
#include "app/deployment_settings.h"

#include <gtest/gtest.h>

#include <map>

namespace quellor::app {
namespace {

EnvLookup Env(std::map<std::string, std::string> values) {
  // The map is captured by value, because the lookup outlives the argument it was built from.
  // nullopt means the variable is not set, which differs from one set to an empty string.
  return [values](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

constexpr const char* kFile =
    "[Deployment]\n"
    "Server_Url = https://file.example/\n"
    "Home_Page_Url = https://home.example/\n"
    "Ad_App_Key = file-key\n"
    "Protected_Storage = file\n";

TEST(DeploymentSettings, FlagsBeatEnvironmentBeatsFile) {
  // Server_Url is given in all three sources, Ad_App_Key in two and the others in the text alone,
  // so each result shows where the search ended.
  std::vector<std::string> problems;
  auto s = ResolveSettings(kFile, Env({{"QUELLOR_SERVER_URL", "https://env.example/"}, {"QUELLOR_AD_APP_KEY", "env-key"}}),
                           {{"server_url", "http://127.0.0.1:9000/"}}, problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(s.server_url, "http://127.0.0.1:9000/");  // flag (key case-insensitive)
  EXPECT_EQ(s.ad_app_key, "env-key");                 // environment
  EXPECT_EQ(s.home_page_url, "https://home.example/");  // file
  EXPECT_EQ(s.protected_storage, "file");
}

TEST(DeploymentSettings, FacebookGraphBaseIsASecureAddress) {
  std::vector<std::string> problems;
  auto s = ResolveSettings("", Env({}), {}, problems);
  EXPECT_EQ(s.facebook_graph_url, "https://graph.facebook.com/");
  s = ResolveSettings("[Deployment]\nFacebook_Graph_Url = https://graph.example/v19.0/\n", Env({}), {}, problems);
  EXPECT_EQ(s.facebook_graph_url, "https://graph.example/v19.0/");
  EXPECT_TRUE(problems.empty());
  // The list was still empty after the two calls before, so the single problem counted below
  // belongs to this address.
  s = ResolveSettings("", Env({{"QUELLOR_FACEBOOK_GRAPH_URL", "http://graph.example/"}}), {}, problems);
  EXPECT_EQ(s.facebook_graph_url, "https://graph.facebook.com/") << "plain http elsewhere is refused";
  EXPECT_EQ(problems.size(), 1u);
}

TEST(DeploymentSettings, EmptyServerUrlMeansTheEmbeddedServer) {
  std::vector<std::string> problems;
  auto s = ResolveSettings("[Deployment]\nServer_Url =\n", Env({}), {}, problems);
  EXPECT_TRUE(s.server_url.empty());
  EXPECT_EQ(s.protected_storage, "keyring");
  // An empty override also clears a configured address.
  s = ResolveSettings(kFile, Env({}), {{"Server_Url", ""}}, problems);
  EXPECT_TRUE(s.server_url.empty());
}

TEST(DeploymentSettings, RefusedValuesKeepThePreviousOne) {
  // The http address from the environment falls back to the file's https one, "plain" falls back
  // to "file", and the unknown key changes nothing. Each adds one problem, which makes three.
  std::vector<std::string> problems;
  auto s = ResolveSettings(kFile, Env({{"QUELLOR_SERVER_URL", "http://remote.example/"}}),
                           {{"Protected_Storage", "plain"}, {"No_Such_Key", "1"}}, problems);
  EXPECT_EQ(s.server_url, "https://file.example/");
  EXPECT_EQ(s.protected_storage, "file");
  EXPECT_EQ(problems.size(), 3u);
}

// A refused server address is kept apart, to be named on screen: never the embedded
// server in its place. A later usable address wins again.
TEST(DeploymentSettings, ARefusedServerAddressIsKeptToBeNamed) {
  // Overrides are an ordered list, not a map, because the same key may come twice and the order
  // decides.
  struct Case {
    std::vector<std::pair<std::string, std::string>> overrides;
    const char* server_url;
    const char* refused;
  };
  // In the second case the usable address also clears the refused one. In the third the earlier
  // address stays in use while the later, refused one is still reported.
  const Case cases[] = {
      {{{"Server_Url", "http://192.168.1.20:16901/"}}, "", "http://192.168.1.20:16901/"},
      {{{"Server_Url", "http://lan.example/"}, {"Server_Url", "https://lan.example/"}}, "https://lan.example/", ""},
      {{{"Server_Url", "https://lan.example/"}, {"Server_Url", "ftp://lan.example/"}}, "https://lan.example/",
       "ftp://lan.example/"},
      {{{"Server_Url", "https://lan.example/"}}, "https://lan.example/", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> problems;
    // A null lookup stands for no environment at all.
    const auto s = ResolveSettings("", nullptr, c.overrides, problems);
    EXPECT_EQ(s.server_url, c.server_url) << c.overrides.back().second;
    EXPECT_EQ(s.refused_server_url, c.refused) << c.overrides.back().second;
  }
}

TEST(DeploymentSettings, TheLinksCertificateAndPatience) {
  std::vector<std::string> problems;
  // Both times are kept as text and compared as text, so "5.5" comes back just as it was written.
  auto s = ResolveSettings("", Env({}), {}, problems);
  EXPECT_EQ(s.server_ca_file, "");
  EXPECT_EQ(s.server_stall_timeout, "30");
  EXPECT_EQ(s.server_retry_window, "60");
  s = ResolveSettings("[Deployment]\nServer_Ca_File = /etc/lan.pem\nServer_Stall_Timeout = 2\n",
                      Env({{"QUELLOR_SERVER_RETRY_WINDOW", "5.5"}}), {}, problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(s.server_ca_file, "/etc/lan.pem");
  EXPECT_EQ(s.server_stall_timeout, "2");
  EXPECT_EQ(s.server_retry_window, "5.5");
  // Empty, negative, not a number, above the limit, and with a unit. Unlike Server_Url, an empty
  // value is refused here and does not clear the setting.
  for (const char* bad : {"", "-1", "ten", "3601", "5s"}) {
    // Cleared on each round, so that the count of one belongs to this value alone.
    problems.clear();
    s = ResolveSettings("", Env({}), {{"Server_Retry_Window", bad}}, problems);
    EXPECT_EQ(s.server_retry_window, "60") << bad;
    EXPECT_EQ(problems.size(), 1u) << bad;
  }
}

TEST(DeploymentSettings, OnlyHttpsOrLoopbackAddresses) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"https://games.example/", true},     {"HTTPS://games.example", true},
      {"http://127.0.0.1:8080/", true},     {"http://localhost/", true},
      {"http://[::1]:80/", true},           {"http://127.1.2.3/", true},
      {"http://games.example/", false},     {"http://127.0.0.1.evil.example/", false},
      {"http://127.evil.example/", false},  {"http://user@127.0.0.1/", false},
      {"ftp://games.example/", false},      {"https:///nohost", false},
      {"games.example", false},             {"http://[::1]evil/", false},
      // Refused by the transport, so refused here too.
      {"http://127.300.0.1:1/", false},     {"https://user:pw@example.com/", false},
  };
  for (const auto& [url, ok] : cases) {
    std::vector<std::string> problems;
    auto s = ResolveSettings("", nullptr, {{"Server_Url", url}}, problems);
    EXPECT_EQ(s.server_url, ok ? url : "") << url;
    EXPECT_EQ(problems.size(), ok ? 0u : 1u) << url;
  }
}

}  // namespace
}  // namespace quellor::app
