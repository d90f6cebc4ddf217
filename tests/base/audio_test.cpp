// Music through the music player's cross-fades, and sound effects at the set volumes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/helper.h"
#include "base/music_manager.h"
#include "engine/app_paths.h"
#include "engine/audio_system.h"
#include "engine/engine.h"
#include "engine/preferences.h"

namespace {

// An output that remembers what was started, at what volume.
class RecordingOutput : public engine::AudioOutput {
 public:
  // Inside the class this name hides engine::AudioOutput::Voice, the handle type, so the handle is
  // spelled out in full in each signature.
  struct Voice {
    std::string clip;
    float volume;
    bool loop;
    bool paused = false;
    bool stopped = false;
  };
  // Keyed by handle. Stop marks an entry and does not erase it, so the size of the map counts the
  // starts so far; tests compare sizes to see whether anything new was started.
  std::map<engine::AudioOutput::Voice, Voice> voices;

  engine::AudioOutput::Voice Start(const engine::AudioClip& clip, float volume, bool loop) override {
    // The counter goes up before it is used, so the first handle is 1 and a later start has a
    // larger handle.
    voices[++last_] = Voice{clip.name, volume, loop};
    return last_;
  }
  void SetVolume(engine::AudioOutput::Voice v, float volume) override { voices[v].volume = volume; }
  void SetPaused(engine::AudioOutput::Voice v, bool paused) override { voices[v].paused = paused; }
  void Stop(engine::AudioOutput::Voice v) override { voices[v].stopped = true; }

  // Gives copies in the order of starting, because the map walks its handles upwards: index 1 is
  // the second start of that clip. The copies do not follow later volume or stop calls.
  std::vector<Voice> Started(const std::string& clip) const {
    std::vector<Voice> out;
    for (const auto& [id, v] : voices)
      if (v.clip == clip) out.push_back(v);
    return out;
  }

 private:
  engine::AudioOutput::Voice last_ = 0;
};

// Fills in a name and a length and no samples; the name is what the recording output and the tests
// tell clips apart by.
engine::AudioClipRef Clip(const std::string& name, float length = 60) {
  auto clip = std::make_shared<engine::AudioClip>();
  clip->name = name;
  clip->length = length;
  return clip;
}

class Audio : public ::testing::Test {
 protected:
  Audio() {
    // The process id and the test name keep test processes that run side by side out of each
    // other's folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("quellor-base-audio-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    engine::EngineOptions options;
    options.paths = engine::AppPaths::UnderFolder(folder_, engine::AppPaths::SourceAssets());
    // The output is shared with the engine, so a test can read what was recorded while the engine
    // is using it.
    options.audio = output_;
    options.extra_resource_roots = {engine::AppPaths::SourceAssets() / "test" / "base" / "resources"};
    options.use_secret_service = false;
    engine_ = std::make_unique<engine::Engine>(std::move(options));
  }
  ~Audio() override {
    // The engine goes before its folder, so that nothing it does while closing finds the folder
    // already removed.
    engine_.reset();
    std::error_code ec;
    // The error_code form reports a failure instead of throwing, which a destructor must not do.
    std::filesystem::remove_all(folder_, ec);
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine_->Step(1.0f / 30);
  }
  // Stops at the first frame at or after the given time, so it can end up to one frame late. The
  // small margin keeps rounding in the summed frame times from costing an extra frame.
  void StepTo(double game_time) {
    while (engine_->Time().game_time + 1e-9 < game_time) Step();
  }
  engine::AudioSource& Music() { return *MusicManager::Player()->Source(); }
  MusicPlayer& Player() { return *MusicManager::Player(); }
  engine::GameObject& Listener() {
    engine::GameObject& o = engine_->Scene().CreateObject("Listener");
    o.AddComponent<engine::AudioListener>();
    return o;
  }

  std::filesystem::path folder_;
  std::shared_ptr<RecordingOutput> output_ = std::make_shared<RecordingOutput>();
  std::unique_ptr<engine::Engine> engine_;
};

TEST_F(Audio, FadeInFollowsTheCubicCurveToTheTargetVolume) {
  MusicManager::setVolume(0.8f, 0);
  const double start = engine_->Time().game_time;
  // The last argument is the length of the fade-in, here 2 seconds, the same length the curve
  // below is given.
  MusicManager::play(Clip("A"), 1, 2);
  EXPECT_TRUE(Music().IsPlaying());
  EXPECT_EQ(Player().status, MusicPlayerStatus::FadingIn);
  for (double t : {0.5, 1.0, 1.5}) {
    StepTo(start + t);
    // Taken from the clock and not from t, because StepTo may stop a little after the time asked
    // for and the curve has moved on by then.
    const float elapsed = static_cast<float>(engine_->Time().game_time - start);
    EXPECT_NEAR(Music().Volume(), quellor::CubicInOut(elapsed, 0, 0.8f, 2), 1e-5) << t;
  }
  StepTo(start + 1.0);
  // The extra 0.05 seconds is more than one frame, enough for the fade to end and the status to
  // change.
  StepTo(start + 2.05);
  EXPECT_FLOAT_EQ(Music().Volume(), 0.8f);
  EXPECT_EQ(Player().status, MusicPlayerStatus::Playing);
  EXPECT_EQ(MusicManager::Emitter()->Name(), "Music Emitter - A");
}

TEST_F(Audio, ANewTrackWaitsForTheOldOneToFadeOut) {
  MusicManager::play(Clip("A"), 1, 0);
  // With a fade-in of zero length, two frames are enough to reach full volume.
  Step(2);
  ASSERT_FLOAT_EQ(Music().Volume(), 1);
  const double start = engine_->Time().game_time;
  MusicManager::play(Clip("B"), 1, 1);
  EXPECT_EQ(Player().status, MusicPlayerStatus::FadingOut);
  StepTo(start + 0.25);
  const float elapsed = static_cast<float>(engine_->Time().game_time - start);
  // A fade-out is the fade-in curve taken from 1. Eight frames have run, 0.267 seconds, so an
  // in-out cubic has risen by 4 x 0.267^3 = 0.076 and the volume is about 0.92.
  EXPECT_NEAR(Music().Volume(), 1 - quellor::CubicInOut(elapsed, 0, 1, 1), 1e-5);
  EXPECT_GT(Music().Volume(), 0.9f) << "slow at first";
  EXPECT_EQ(Music().clip->name, "A");
  // Just past the 1 second fade-out: the clip has been swapped, but the new fade-in is at most a
  // few frames old.
  StepTo(start + 1.05);
  EXPECT_EQ(Music().clip->name, "B");
  EXPECT_EQ(Player().status, MusicPlayerStatus::FadingIn);
  EXPECT_LT(Music().Volume(), 0.05f) << "the new track starts from silence";
  // The old voice has to be stopped at the output, not merely turned down to silence.
  EXPECT_TRUE(output_->Started("A").front().stopped);
  // One second out and one second in, with 0.1 seconds to spare for the frames in which the states
  // change.
  StepTo(start + 2.1);
  EXPECT_FLOAT_EQ(Music().Volume(), 1);
}

TEST_F(Audio, AnotherTrackDuringAFadeOutRestartsItFromFullVolume) {
  MusicManager::play(Clip("A"), 1, 0);
  Step(2);
  MusicManager::play(Clip("B"), 1, 1);
  // Fifteen frames are half of the 1 second fade-out, where the curve is near 0.5.
  Step(15);
  ASSERT_LT(Music().Volume(), 0.6f);
  MusicManager::play(Clip("C"), 1, 1);
  Step();
  // One frame into a restarted fade the volume is still almost 1. Had the old fade gone on, it
  // would be at about a half or lower.
  EXPECT_GT(Music().Volume(), 0.99f);
  // There is one place for a waiting clip, so the later request replaces B.
  EXPECT_EQ(Player().nextclip->name, "C");
}

TEST_F(Audio, PlayMusicKeepsTheSameTrackAndPlaysAtAQuarter) {
  engine::Prefs().SetFloat("Music_Volume", 0.8f);
  THelper::PlayMusic("Bgm/Test_Title", 1, 1, true);
  EXPECT_TRUE(MusicManager::isPlaying());
  EXPECT_EQ(THelper::FMusic_name, "Bgm/Test_Title");
  // The preference 0.8 times a quarter is 0.2.
  EXPECT_FLOAT_EQ(Player().volume, 0.2f);
  EXPECT_TRUE(Music().loop);
  // Forty frames are 1.33 seconds, longer than the 1 second fade-in, so the status has settled on
  // Playing before the second request.
  Step(40);
  const size_t started = output_->voices.size();
  THelper::PlayMusic("Bgm/Test_Title", 1, 1, true);
  EXPECT_EQ(output_->voices.size(), started) << "the same track goes on";
  EXPECT_EQ(Player().status, MusicPlayerStatus::Playing);
  EXPECT_FLOAT_EQ(Music().Volume(), 0.2f);
}

TEST_F(Audio, MissingTrackIsLoggedAndTheCurrentOneGoesOn) {
  THelper::PlayMusic("Bgm/Test_Title", 0, 0, true);
  Step(2);
  THelper::PlayMusic("Bgm/No_Such_Track", 1, 1, true);
  // Long enough for a 1 second fade-out to end, so a change begun by the failed request would show
  // in the checks below.
  Step(40);
  EXPECT_TRUE(MusicManager::isPlaying());
  EXPECT_EQ(Music().clip->name, "Test_Title");
}

TEST_F(Audio, PausedTrackAskedForAgainStartsFromAFadeIn) {
  THelper::PlayMusic("Bgm/Test_Title", 1, 0, true);
  Step(2);
  THelper::PauseMusic();
  EXPECT_TRUE(THelper::FPauseMusic);
  EXPECT_FALSE(MusicManager::isPlaying());
  // Asking for the paused track by the same name is not taken as "already playing": it clears the
  // pause flag and begins a new fade-in.
  THelper::PlayMusic("Bgm/Test_Title", 1, 1, true);
  EXPECT_FALSE(THelper::FPauseMusic);
  EXPECT_EQ(Player().status, MusicPlayerStatus::FadingIn);
  // No frame has run since the request, so the fade-in is still at its start.
  EXPECT_FLOAT_EQ(Music().Volume(), 0);
  EXPECT_TRUE(MusicManager::isPlaying());
}

TEST_F(Audio, ChangingTrackByNameCrossFades) {
  THelper::PlayMusic("Bgm/Test_Title", 1, 1, true);
  // The game time starts with the fixture's engine, so 1.1 lies just past the first track's 1
  // second fade-in.
  StepTo(1.1);
  THelper::PlayMusic("Bgm/Test_Palmtrees", 1, 1, true);
  EXPECT_EQ(Player().status, MusicPlayerStatus::FadingOut);
  EXPECT_EQ(Music().clip->name, "Test_Title");
  // The fade-out began at about 1.1 and lasts 1 second, so the swap is due shortly before 2.2.
  StepTo(2.2);
  EXPECT_EQ(Music().clip->name, "Test_Palmtrees");
  EXPECT_EQ(MusicManager::Emitter()->Name(), "Music Emitter - Test_Palmtrees");
}

TEST_F(Audio, PauseAndUnpauseFollowTheMusicSwitch) {
  MusicManager::play(Clip("A"), 0, 0);
  Step(10);
  // The play position before any pause, after a third of a second of music; the last two checks
  // measure against it.
  const float time_before = Music().Time();
  THelper::Set_Music_Flag(false);
  THelper::PauseMusic();
  EXPECT_FALSE(THelper::FPauseMusic);
  EXPECT_TRUE(MusicManager::isPlaying()) << "music off: pausing does nothing";
  THelper::Set_Music_Flag(true);
  THelper::PauseMusic();
  EXPECT_TRUE(THelper::FPauseMusic);
  EXPECT_FALSE(MusicManager::isPlaying());
  // One second passes while paused. A track that had secretly run on would be that far ahead and
  // break the half-second limit at the end.
  Step(30);
  // The switch is turned off with the track already paused, so the call to resume is ignored and
  // the track stays paused until the switch is on again.
  THelper::Set_Music_Flag(false);
  THelper::UnpauseMusic();
  EXPECT_FALSE(MusicManager::isPlaying()) << "music off: resuming does nothing";
  THelper::Set_Music_Flag(true);
  THelper::UnpauseMusic();
  EXPECT_FALSE(THelper::FPauseMusic);
  EXPECT_TRUE(MusicManager::isPlaying());
  EXPECT_GE(Music().Time(), time_before) << "resumed where it stopped";
  EXPECT_LT(Music().Time(), time_before + 0.5f);
}

TEST_F(Audio, PlayMusicDoesNothingWhileMusicIsOff) {
  THelper::Set_Music_Flag(false);
  THelper::PlayMusic("Bgm/Title", 1, 1, true);
  // A name still empty shows that the call ended before it recorded the track.
  EXPECT_EQ(THelper::FMusic_name, "");
}

TEST_F(Audio, MusicVolumeIsClampedAndAppliedAtOnceOnlyWhilePlaying) {
  MusicManager::play(Clip("A"), 1, 1);
  // 1.5 is clamped to 1. The fade-in is still running, so only its target changes and the source
  // stays at 0.
  MusicManager::setVolume(1.5f, 0);
  EXPECT_FLOAT_EQ(Player().volume, 1);
  EXPECT_FLOAT_EQ(Music().Volume(), 0) << "the fade-in ends at it";
  StepTo(engine_->Time().game_time + 1.1);
  // -1 is clamped to 0. The fade is over by now, so the source takes the value without another
  // frame.
  MusicManager::setVolume(-1, 0);
  EXPECT_FLOAT_EQ(Music().Volume(), 0);
}

TEST_F(Audio, EmitterSurvivesASceneChange) {
  engine::GameObject* emitter = MusicManager::Emitter();
  EXPECT_TRUE(emitter->SurvivesSceneChange());
  engine_->Scene().ClearForSceneChange();
  // The same object has to come back, not a new one of the same name, or the music would be cut
  // off by a scene change.
  EXPECT_EQ(MusicManager::Emitter(), emitter);
}

// The expected level is sound_volume squared times global: 0.5 and 0.5 give 0.25 x 0.5 = 0.125.
// The level is not looked at when played is false.
struct EffectCase {
  float sound_volume;
  float global;
  bool played;
  float level;
};

TEST_F(Audio, EffectsPlayAtTheSquareOfTheSoundVolumeAboveTheThreshold) {
  Listener();
  // The threshold applies to the resulting level, not to the preference: 0.2 gives 0.04 and is
  // heard, 0.09 gives 0.0081 and is not started at all.
  const std::vector<EffectCase> cases = {
      {1, 1, true, 1}, {0.5f, 1, true, 0.25f}, {0.5f, 0.5f, true, 0.125f}, {0.2f, 1, true, 0.04f},
      {0.09f, 1, false, 0}, {0.05f, 1, false, 0},  // 0.0081, 0.0025: below the threshold
      {1, 0, false, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    engine::Prefs().SetFloat("Sound_Volume", c.sound_volume);
    THelper::mLoaded = true;
    THelper::mGlobalVolume = c.global;
    // A new name for each case, so that Started finds the voices of this case alone.
    const std::string name = "Pop" + std::to_string(n++);
    engine::AudioSource* source = THelper::PlaySound(Clip(name, 0.5f));
    EXPECT_EQ(source != nullptr, c.played) << c.sound_volume << " x " << c.global;
    const auto started = output_->Started(name);
    // An assertion and not an expectation, because the first element is read below.
    ASSERT_EQ(started.size(), c.played ? 1u : 0u);
    if (c.played) {
      EXPECT_NEAR(started[0].volume, c.level, 1e-6);
      EXPECT_FALSE(started[0].loop);
    }
  }
}

TEST_F(Audio, EffectsOverlapOnTheListenersSource) {
  engine::GameObject& listener = Listener();
  engine::AudioSource* a = THelper::PlaySound(Clip("Click", 1));
  // The second argument scales this one effect, so it is recorded at 0.5 while the first stays at
  // full level.
  engine::AudioSource* b = THelper::PlaySound(Clip("Click", 1), 0.5f);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(&a->Object(), &listener);
  // Both effects run as one-shots of a single source, so starting the second does not cut off the
  // first.
  EXPECT_EQ(a->OneShotsPlaying(), 2u);
  EXPECT_NEAR(output_->Started("Click")[1].volume, 0.5f, 1e-6);
}

TEST_F(Audio, WithoutAListenerTheCameraGetsOneOrNothingPlays) {
  // There is neither a listener nor a camera in the scene yet, so there is nothing to play on.
  EXPECT_EQ(THelper::PlaySound(Clip("Click")), nullptr);
  EXPECT_EQ(THelper::PlaySound(nullptr), nullptr);
  engine::GameObject& camera = engine_->Scene().CreateObject("Main Camera");
  engine::AudioSource* source = THelper::PlaySound(Clip("Click"));
  ASSERT_NE(source, nullptr);
  // The listener was added to the camera by the call itself; the test created the camera without
  // one.
  EXPECT_NE(camera.GetComponent<engine::AudioListener>(), nullptr);
  camera.SetActive(false);
  EXPECT_EQ(THelper::PlaySound(Clip("Click")), nullptr) << "its element is not active";
}

}  // namespace
