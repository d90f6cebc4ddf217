/*
 * Checks how the command line becomes an AppOptions, through the same argc and argv interface that
 * main would use. The Parse helper puts a program name in front of each argument list and hands it
 * to ParseAppOptions, which fills the options or returns false with a message. The tests cover
 * accepted spellings, defaults, refused input, the lone double dash and the help text. Each parse
 * starts from a fresh AppOptions, so no value carries over from one case to the next.
 */
#include "app/app_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellor::app {
namespace {

bool Parse(std::vector<const char*> args, AppOptions& o, std::string& error) {
  // The list is taken by value, so the insert leaves the caller's cases alone. An empty list
  // becomes argc 1. No null pointer follows the last entry, so the parser has to go by the count.
  args.insert(args.begin(), "quellor");
  return ParseAppOptions(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(AppOptions, ReadsEveryOptionInBothForms) {
  AppOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"--headless", "--data-dir", "/tmp/q", "--server-url=https://a.example", "--seconds", "2.5",
                     "--frames=10", "--fixed-dt", "0.02", "--screenshot", "s.png", "--screenshot-every", "0.5",
                     "shots", "--log", "l.txt", "--window", "600x900", "--fullscreen", "--scene", "Title",
                     "--setting", "Ad_App_Key=k=1", "--server-ca", "lan.pem"},
                    o, error))
      << error;
  EXPECT_TRUE(o.headless);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_EQ(o.data_dir, "/tmp/q");
  EXPECT_EQ(o.server_url, "https://a.example");
  EXPECT_EQ(o.server_ca, "lan.pem");
  EXPECT_DOUBLE_EQ(*o.seconds, 2.5);
  EXPECT_EQ(*o.frames, 10);
  EXPECT_FLOAT_EQ(*o.fixed_dt, 0.02f);
  EXPECT_EQ(o.screenshot, "s.png");
  // This option takes two values, the interval and then the folder: "0.5" and "shots".
  EXPECT_DOUBLE_EQ(o.screenshot_every, 0.5);
  EXPECT_EQ(o.screenshot_dir, "shots");
  EXPECT_EQ(o.log_file, "l.txt");
  EXPECT_EQ(o.window_width, 600);
  EXPECT_EQ(o.window_height, 900);
  EXPECT_TRUE(o.window_given) << "a size on the command line wins over the last run's";
  EXPECT_EQ(o.scene, "Title");
  ASSERT_EQ(o.settings.size(), 1u);
  // Only the first "=" splits key from value, so "Ad_App_Key=k=1" gives the value "k=1".
  EXPECT_EQ(o.settings[0].first, "Ad_App_Key");
  EXPECT_EQ(o.settings[0].second, "k=1");
}

TEST(AppOptions, DefaultsToThePortraitTitleScene) {
  AppOptions o;
  std::string error;
  ASSERT_TRUE(Parse({}, o, error));
  EXPECT_EQ(o.scene, "Title");
  EXPECT_EQ(o.window_width, 450);
  EXPECT_EQ(o.window_height, 800);
  // 450x800 is filled in without being asked for, and window_given is what tells that apart from a
  // size typed by the user.
  EXPECT_FALSE(o.window_given);
  EXPECT_FALSE(o.server_url.has_value());
}

TEST(AppOptions, RefusesBadInput) {
  // The cases cover unknown or nameless options, missing or empty values, numbers that are zero,
  // negative or not numbers, and a flag given a value. "--window 800" lacks a height, and
  // "--screenshot-every 1" lacks its folder.
  const std::vector<std::vector<const char*>> cases = {
      {"--bogus"},          {"--frames", "0"},        {"--frames", "x"},     {"--seconds", "-1"},
      {"--seconds"},        {"--fixed-dt", "0"},      {"--fixed-dt", "nan"}, {"--window", "800"},
      {"--window", "1x1"},  {"--screenshot-every", "1"}, {"--setting", "novalue"}, {"--headless=yes"},
      {"--data-dir", ""},   {"--scene="},             {"--=3"},              {"--", "--bogus"},
      {"--server-ca", ""},  {"--server-ca"},
  };
  for (const auto& c : cases) {
    AppOptions o;
    std::string error;
    EXPECT_FALSE(Parse(c, o, error)) << c[0];
    // A refusal must also come with a message for the user.
    EXPECT_FALSE(error.empty()) << c[0];
  }
}

TEST(AppOptions, ALoneDoubleDashIsSkippedAndTheOptionsAfterItCount) {
  struct Case {
    std::vector<const char*> args;
    bool autoplay;
    int autoplay_levels;
    bool headless;
    std::string data_dir;
  };
  // The number after --autoplay is optional. In the fourth case the next word is "--", so the
  // level count stays 1 and --headless is still read.
  const std::vector<Case> cases = {
      {{"--"}, false, 1, false, ""},
      {{"--", "--autoplay", "3"}, true, 3, false, ""},  // ./dev run -- --autoplay 3
      {{"--headless", "--", "--autoplay=2"}, true, 2, true, ""},
      {{"--autoplay", "--", "--headless"}, true, 1, true, ""},
      {{"--", "--", "--autoplay", "4"}, true, 4, false, ""},
      {{"--data-dir", "--"}, false, 1, false, "--"},  // a value that reads "--" stays a value
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    AppOptions o;
    std::string error;
    // Stops at the first refused case, since the options of a failed parse are not worth
    // comparing.
    ASSERT_TRUE(Parse(c.args, o, error)) << "case " << i << ": " << error;
    EXPECT_EQ(o.autoplay, c.autoplay) << "case " << i;
    EXPECT_EQ(o.autoplay_levels, c.autoplay_levels) << "case " << i;
    EXPECT_EQ(o.headless, c.headless) << "case " << i;
    EXPECT_EQ(o.data_dir, c.data_dir) << "case " << i;
  }
}

TEST(AppOptions, HelpNamesEveryOptionAndEnvironmentVariable) {
  std::string help = HelpText();
  // Searched as plain substrings, so the wording and order of the help may change freely while
  // these words stay.
  for (const char* word : {"--headless", "--data-dir", "--server-url", "--seconds", "--frames", "--fixed-dt",
                           "--screenshot", "--screenshot-every", "--log", "--window", "--fullscreen", "--scene",
                           "QUELLOR_SERVER_URL", "QUELLOR_PROTECTED_STORAGE", "--server-ca",
                           "QUELLOR_SERVER_CA_FILE", "QUELLOR_SERVER_STALL_TIMEOUT", "QUELLOR_SERVER_RETRY_WINDOW"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace quellor::app
