/*
 * Checks sound playback by stepping frames of fixed length and comparing the source's time with
 * the steps taken. The other tests cover clip length read from a file's bytes, language and
 * network facts of the device, the opening of web addresses, and screen sizes. Those that need
 * files build them in a temporary folder and remove it at the end.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/audio_system.h"
#include "engine/device_info.h"
#include "engine/engine.h"
#include "test_assets.h"

namespace {

// Each step lasts 0.1 s, so the half-second clip ends after five. The harness is declared first
// because the clip and the source are made through the engine.
class Audio : public ::testing::Test {
 protected:
  engine::Harness h{TestAssetsOptions(0.1f)};
  engine::AudioClipRef clip = engine::Resources().LoadClip("Sound/Half_Second");
  engine::AudioSource& source = h.Scene().CreateObject("Speaker").AddComponent<engine::AudioSource>();
};

TEST_F(Audio, ClipLengthComesFromTheFile) {
  ASSERT_TRUE(clip);
  EXPECT_FLOAT_EQ(clip->length, 0.5f);
  EXPECT_EQ(clip->name, "Half_Second");
  EXPECT_FALSE(engine::Resources().LoadClip("Sound/Missing"));
}

TEST_F(Audio, PlayKeepsTimeAndEndsWithTheClip) {
  source.clip = clip;
  source.Play();
  EXPECT_TRUE(source.IsPlaying());
  h.Step(3);
  EXPECT_NEAR(source.Time(), 0.3f, 1e-4);
  source.Pause();
  EXPECT_FALSE(source.IsPlaying());
  // Five more counted steps would reach 0.8 s, past the clip's end.
  h.Step(5);
  EXPECT_NEAR(source.Time(), 0.3f, 1e-4);  // paused: time stands still
  source.UnPause();
  // 0.3 s + 0.3 s passes the 0.5 s length, so playback stops by itself.
  h.Step(3);
  EXPECT_FALSE(source.IsPlaying());
}

TEST_F(Audio, LoopingAndOverlappingOneShots) {
  source.clip = clip;
  source.loop = true;
  source.Play();
  // 1.2 s is more than two rounds of the clip.
  h.Step(12);
  EXPECT_TRUE(source.IsPlaying());
  source.PlayOneShot(clip);
  source.PlayOneShot(clip, 0.5f);
  EXPECT_EQ(source.OneShotsPlaying(), 2u);
  // 0.6 s outlasts both one-shots, while the looping clip goes on.
  h.Step(6);
  EXPECT_EQ(source.OneShotsPlaying(), 0u);
  engine::AudioListener::SetPaused(true);
  float t = source.Time();
  h.Step(3);
  EXPECT_EQ(source.Time(), t);
  // Lifted first, so the pause cannot be the reason IsPlaying turns false below.
  engine::AudioListener::SetPaused(false);
  source.Object().SetActive(false);  // switching the object off stops it
  EXPECT_FALSE(source.IsPlaying());
}

TEST(ClipLength, OggVorbisFromItsHeaders) {
  // A minimal Ogg file: the first page's header and one-entry segment table take 28 bytes, so the
  // Vorbis identification packet starts at 28 and its sample rate at 40.
  std::vector<uint8_t> b(200, 0);
  auto put = [&](size_t at, const std::string& s) { std::copy(s.begin(), s.end(), b.begin() + at); };
  put(0, "OggS");
  b[28] = 1;
  put(29, "vorbis");
  b[40] = 0x44; b[41] = 0xAC;  // 44100 Hz
  put(150, "OggS");
  uint32_t samples = 44100 * 3;
  // The last page's sample position starts 6 bytes into the page, lowest byte first: 132300
  // samples / 44100 Hz = 3 s.
  for (int i = 0; i < 4; ++i) b[156 + i] = static_cast<uint8_t>(samples >> (8 * i));
  auto folder = UniqueTempDir("ogg");
  auto file = folder / "clip.ogg";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  EXPECT_FLOAT_EQ(engine::ReadClipLength(file), 3.0f);
  std::filesystem::remove_all(folder);
}

TEST(Device, LanguageOfLocale) {
  using L = engine::DeviceLanguage;
  struct Case { const char* locale; L language; };
  // Both separators count, a script tag works like a region, and a list goes by its first entry.
  // "eng" must not match on its first two letters.
  const Case cases[] = {
      {"en_US.UTF-8", L::English},         {"en", L::English},
      {"zh_TW.UTF-8", L::ChineseTraditional}, {"zh_HK", L::ChineseTraditional},
      {"zh-Hant-TW", L::ChineseTraditional},  {"zh_CN.UTF-8", L::ChineseSimplified},
      {"zh_SG", L::ChineseSimplified},     {"zh-Hans", L::ChineseSimplified},
      {"zh", L::Chinese},                  {"fr_FR.UTF-8", L::Other},
      {"", L::Other},                      {"eng", L::Other},
      {"zh_TW:en_US", L::ChineseTraditional}};
  for (const auto& c : cases) EXPECT_EQ(engine::DeviceInfo::LanguageOfLocale(c.locale), c.language) << c.locale;
}

TEST(Device, EthernetAddressOfTheFirstPhysicalInterface) {
  namespace fs = std::filesystem;
  fs::path root = UniqueTempDir("net");
  // Lays out an interface as Linux does: a "device" folder marks real hardware, a "wireless" one a
  // radio.
  auto make = [&](const std::string& name, const std::string& type, const std::string& mac,
                  bool device, bool wireless) {
    fs::create_directories(root / name);
    std::ofstream(root / name / "type") << type << "\n";
    std::ofstream(root / name / "address") << mac << "\n";
    if (device) fs::create_directories(root / name / "device");
    if (wireless) fs::create_directories(root / name / "wireless");
  };
  EXPECT_EQ(engine::DeviceInfo::EthernetAddress(root.string()), "");
  make("lo", "772", "00:00:00:00:00:00", false, false);
  make("docker0", "1", "02:42:ac:11:00:01", false, false);  // virtual
  make("wlan0", "1", "aa:aa:aa:aa:aa:aa", true, true);       // wireless
  // Made before eth0, yet eth0 is expected: creation order must not decide.
  make("eth1", "1", "00:1b:21:0a:0b:0c", true, false);
  make("eth0", "1", "00:1a:2b:3c:4d:5e", true, false);
  EXPECT_EQ(engine::DeviceInfo::EthernetAddress(root.string()), "001A2B3C4D5E");
  fs::remove_all(root);
}

TEST(Device, OpensOnlyWebAddressesThroughTheLauncher) {
  engine::DeviceInfo d;
  std::vector<std::string> opened;
  // Stands in for the launcher, so nothing is really opened and refused addresses can be seen not
  // to arrive.
  d.SetUrlOpener([&](const std::string& url) { opened.push_back(url); return true; });
  EXPECT_TRUE(d.OpenUrl("https://example.org/store"));
  EXPECT_FALSE(d.OpenUrl("file:///etc/passwd"));
  EXPECT_FALSE(d.OpenUrl("-help"));
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/store"});
}

TEST(Device, ScreenFactsFollowTheEngine) {
  auto o = TestAssetsOptions();
  o.screen_width = 1080;
  o.screen_height = 1920;
  o.screen_dpi = 480;
  engine::Harness h(o);
  EXPECT_EQ(engine::Device().ScreenWidth(), 1080);
  EXPECT_EQ(engine::Device().ScreenDpi(), 480);
  // The width stays 800 and the height follows the screen's shape, about 1422. Starting with a
  // float avoids integer division.
  EXPECT_FLOAT_EQ(h.Scene().ReferenceSize().y, 800.0f * 1920 / 1080);
}

}  // namespace
