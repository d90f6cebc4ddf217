/*
 * Exercises the sound output without needing a sound card. Driver choice is checked in two ways:
 * AudioDriversToTry is called directly with a made-up environment, and SdlAudio is opened under an
 * SDL hint that names a driver. The playback tests set that hint to the dummy driver before
 * SdlAudio is created, then follow voices through start, pause, resume and stop. The fixture
 * collects the debug log, so a test can count how often something was reported, and it puts the
 * hint and the log sink back afterwards.
 */
#include "engine/sdl/sdl_audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/debug_log.h"

namespace engine::sdl {
namespace {

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink holds a pointer to this fixture, so the earlier sink has to be back in place before
    // the fixture and its log_ go away.
    previous_ = quellor::SetDebugLogSink([this](std::string_view l) { log_.emplace_back(l); });
  }
  void TearDown() override {
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    quellor::SetDebugLogSink(std::move(previous_));
  }
  int LogLines(const char* part) const {
    int n = 0;
    // Counts lines, not matches: a line holding the text twice adds 1.
    for (const auto& l : log_) n += l.find(part) != std::string::npos;
    return n;
  }
  std::string click_ = std::string(QUELLOR_GENERATED_RESOURCES_DIR) + "/Sound/Click.wav";
  std::vector<std::string> log_;
  quellor::DebugLogSink previous_;
};

TEST_F(AudioTest, NoSoundDeviceFallsBackToTheDummyDriverAndSaysSoOnce) {
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "no-such-driver");
  SdlAudio audio;
  EXPECT_TRUE(audio.Open());
  EXPECT_EQ(audio.Driver(), "dummy");
  EXPECT_EQ(LogLines("dummy driver"), 1);
}

TEST(AudioDrivers, SoundServersWhereTheirSocketsAreThenAlsaThenSilence) {
  // mkdtemp writes the final name over the XXXXXX in place, so the pattern has to be a writable
  // string.
  std::string pattern = (std::filesystem::temp_directory_path() / "quellor-runtime-XXXXXX").string();
  const std::filesystem::path runtime = mkdtemp(pattern.data());
  const std::filesystem::path both = runtime / "both", pulse_only = runtime / "pulse-only";
  for (const auto& dir : {both / "pulse", pulse_only / "pulse"}) std::filesystem::create_directories(dir);
  // Plain empty files stand in for the sockets: the expected orders count them, so being there is
  // enough. Their directories are made first because ofstream creates none.
  for (const auto& file : {both / "pipewire-0", both / "pulse/native", pulse_only / "pulse/native"})
    std::ofstream(file).close();
  const std::vector<std::string> all = {"pipewire", "pulseaudio", "alsa", "disk", "dummy"};
  using List = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string chosen;
    std::vector<std::string> compiled;
    std::map<std::string, std::string> env;
    List order;
  };
  const Case cases[] = {
      {"no XDG_RUNTIME_DIR: no sound server is asked", "", all, {}, {"alsa", "dummy"}},
      {"both sockets", "", all, {{"XDG_RUNTIME_DIR", both.string()}}, {"pipewire", "pulseaudio", "alsa", "dummy"}},
      {"PulseAudio's socket only", "", all, {{"XDG_RUNTIME_DIR", pulse_only.string()}}, {"pulseaudio", "alsa", "dummy"}},
      {"a remote PulseAudio", "", all, {{"PULSE_SERVER", "tcp:sound-box"}}, {"pulseaudio", "alsa", "dummy"}},
      {"an SDL without PipeWire", "", {"pulseaudio", "alsa", "dummy"}, {{"XDG_RUNTIME_DIR", both.string()}},
       {"pulseaudio", "alsa", "dummy"}},
      {"SDL_AUDIODRIVER chosen", "disk", all, {{"XDG_RUNTIME_DIR", both.string()}}, {"disk", "dummy"}},
      {"dummy chosen (headless)", "dummy", all, {}, {"dummy"}},
      {"a web page: its Web Audio", "", {"emscripten", "dummy"}, {}, {"emscripten", "dummy"}},
  };
  for (const auto& c : cases) {
    // The look-up reads the case's own map, so the variables of the machine running the test play
    // no part. The returned pointer belongs to c.env, which outlives the call.
    const auto order = AudioDriversToTry(c.chosen, c.compiled, [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(order, c.order) << c.name;
  }
  std::filesystem::remove_all(runtime);
}

TEST_F(AudioTest, EffectsOverlapAndMusicPausesResumesAndStops) {
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  SdlAudio audio;
  ASSERT_TRUE(audio.Open());
  AudioClipRef click = audio.LoadClip(click_, "Sound/Click");
  ASSERT_TRUE(click);
  EXPECT_NEAR(click->length, 0.12f, 0.02f);

  auto a = audio.Start(*click, 0.5f, false);
  auto b = audio.Start(*click, 1, false);
  EXPECT_NE(a, b);
  EXPECT_EQ(audio.EffectsPlaying(), 2);
  audio.SetPaused(a, true);
  EXPECT_FALSE(audio.Sounding(a));
  EXPECT_TRUE(audio.Sounding(b));
  audio.Stop(b);
  EXPECT_FALSE(audio.Sounding(b));
  audio.Stop(b);  // twice is harmless

  // The last argument makes this voice music, which MusicPlaying reports; the effects above passed
  // false and were counted by EffectsPlaying.
  auto music = audio.Start(*click, 0.8f, true);
  EXPECT_TRUE(audio.MusicPlaying());
  audio.SetPaused(music, true);
  EXPECT_FALSE(audio.MusicPlaying());
  audio.SetPaused(music, false);
  EXPECT_TRUE(audio.MusicPlaying());
  audio.Stop(music);
  EXPECT_FALSE(audio.MusicPlaying());
}

TEST_F(AudioTest, AStoppedVoiceDoesNotStopTheSoundThatReusedItsChannel) {
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  SdlAudio audio;
  AudioClipRef click = audio.LoadClip(click_, "Sound/Click");
  std::vector<AudioOutput::Voice> voices;
  for (int i = 0; i < 17; ++i) voices.push_back(audio.Start(*click, 1, false));  // one more than channels
  // The first voice gave its channel to the last; stopping it leaves the last playing.
  audio.Stop(voices.front());
  EXPECT_TRUE(audio.Sounding(voices.back()));
}

TEST_F(AudioTest, AClipThatCannotBeDecodedIsSkippedWithOneLogLine) {
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  SdlAudio audio;
  AudioClip broken{"Sound/Broken", "/nonexistent/broken.wav", 0, nullptr};
  auto v = audio.Start(broken, 1, false);
  // Starting the same clip again must fail quietly: the log count below stays at 1 after two
  // failures.
  audio.Start(broken, 1, false);
  EXPECT_FALSE(audio.Sounding(v));
  EXPECT_EQ(audio.EffectsPlaying(), 0);
  EXPECT_EQ(LogLines("cannot decode"), 1);
}

}  // namespace
}  // namespace engine::sdl
