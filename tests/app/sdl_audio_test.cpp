#include "engine/sdl/sdl_audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/debug_log.h"
#include "engine/resource_store.h"

namespace engine::sdl {
namespace {

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = quellor::SetDebugLogSink([this](std::string_view l) { log_.emplace_back(l); });
  }
  void TearDown() override {
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    quellor::SetDebugLogSink(std::move(previous_));
  }
  AudioClipRef Click(SdlAudio& audio) {
    ResourceStore store({QUELLOR_GENERATED_RESOURCES_DIR}, nullptr);
    audio.InstallClipLoader(store);
    return store.LoadClip("Sound/Click");
  }
  std::vector<std::string> log_;
  quellor::DebugLogSink previous_;
};

TEST_F(AudioTest, NoSoundDeviceFallsBackToTheDummyDriverAndSaysSoOnce) {
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "no-such-driver");
  SdlAudio audio;
  EXPECT_TRUE(audio.Open());
  EXPECT_EQ(audio.Driver(), "dummy");
  int lines = 0;
  for (const auto& l : log_) lines += l.find("dummy driver") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST_F(AudioTest, EffectsOverlapAndMusicPausesAndResumes) {
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  SdlAudio audio;
  ASSERT_TRUE(audio.Open());
  AudioClipRef click = Click(audio);
  ASSERT_TRUE(click);
  EXPECT_NEAR(click->length, 0.12f, 0.02f);
  audio.PlayEffect(*click, 0.5f);
  audio.PlayEffect(*click, 1);
  EXPECT_EQ(audio.EffectsPlaying(), 2);

  audio.PlayMusic(*click, true);
  EXPECT_TRUE(audio.IsMusicPlaying());
  audio.PauseMusic();
  EXPECT_FALSE(audio.IsMusicPlaying());
  audio.ResumeMusic();
  EXPECT_TRUE(audio.IsMusicPlaying());
  audio.SetMusicVolume(3);
  EXPECT_FLOAT_EQ(audio.MusicVolume(), 1);
  audio.StopMusic();
  EXPECT_FALSE(audio.IsMusicPlaying());
}

TEST_F(AudioTest, AClipThatCannotBeDecodedIsSkippedWithALogLine) {
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  SdlAudio audio;
  AudioClip broken{"Sound/Broken", "/nonexistent/broken.wav", 0, nullptr};
  audio.PlayEffect(broken);
  audio.PlayEffect(broken);
  EXPECT_EQ(audio.EffectsPlaying(), 0);
  int lines = 0;
  for (const auto& l : log_) lines += l.find("cannot decode") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

}  // namespace
}  // namespace engine::sdl
