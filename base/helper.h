#pragma once
// THelper: the game's static utility class. Text forms of times, dates and ranks,
// the Unix clock, digests and address tests live here; so do the scene look-ups,
// the audio front, the stored settings and the advertising calls.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/state_reset.h"
#include "engine/audio_clip.h"
#include "engine/game_object.h"
#include "engine/input_state.h"

namespace engine {
class AudioListener;
class AudioSource;
class Component;
}  // namespace engine

// A required scene element is missing. Thrown by the look-ups with throw_error set;
// the set-up step that asked catches it (THelper::Try_Setup), so it never leaves base.
class TLookup_Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A wall-clock date and time in the device's time zone, to the millisecond.
using TLocal_DateTime = std::chrono::local_time<std::chrono::milliseconds>;

// The ad network's unit identifiers and consent default: deployment settings.
struct TAd_Settings {
  std::string banner_unit_id, interstitial_unit_id, rewarded_unit_id;
  // Whether adverts may be personalised when the player has not been asked yet.
  bool personalised_by_default = false;
};

class THelper {
 public:
  THelper() = delete;

  // ---- scene look-ups: only elements switched on are seen; names match exactly ----

  static engine::GameObject* Get_Object(std::string_view _name, bool throw_error);
  template <class T>
  static T* Get_Component(std::string_view _name, bool throw_error);
  // `_parent` itself or its first descendant of that name, depth-first.
  static engine::GameObject* GetChild_Object(engine::GameObject* _parent, std::string_view _name,
                                             bool throw_error);
  template <class T>
  static T* GetChild_Component(engine::GameObject* _parent, std::string_view _name, bool throw_error);

  // Runs a set-up step that looks elements up; a look-up error goes to the debug log
  // instead of escaping. False when the step was aborted.
  template <class F>
  static bool Try_Setup(F&& step);
  static void Log_Setup_Error(const TLookup_Error& error);

  // True when `_tran` is the front-most sibling switched on, the banner strip aside.
  static bool IsTop_Transform(const engine::GameObject* _tran);
  static bool GetTop_KeyDown(const engine::GameObject* _tran, engine::Key key);

  // Exists and is active in the scene (a behaviour: also enabled).
  static bool GetActive(const engine::GameObject* element);
  static bool GetActive(const engine::Component* behaviour);

  static void Exit();

  // ---- text forms -------------------------------------------------------------

  // "mm:ss.hh": minutes (not capped), seconds, hundredths truncated.
  static std::string Print_Timer(float _time);

  // How long ago `date` was, in words; the full date beyond three days.
  static std::string Print_DateTime(TLocal_DateTime date);
  static std::string Print_DateTime(TLocal_DateTime date, TLocal_DateTime now);
  // `_str` parsed as a local date and time first; an unparsable text is logged
  // and gives the empty string.
  static std::string Print_DateTime(std::string_view _str);
  static std::string Print_DateTime(std::string_view _str, TLocal_DateTime now);

  // Place in words; `_rank` counts from 0 for the first place.
  static std::string Print_Rank(int _rank, bool _th_flag);

  // ---- clocks, digests, address tests -----------------------------------------

  // Whole seconds since 1970-01-01 00:00:00 UTC.
  static int64_t UnixTimeNow();
  static TLocal_DateTime LocalNow();
  // Date texts as the game server writes them: "yyyy-MM-dd HH:mm[:ss[.fff]]"
  // ("T" or a blank between date and time, "/" or "-" in the date), optionally
  // followed by "Z" or a "+hh:mm" / "-hh:mm" offset, which converts to local time.
  static std::optional<TLocal_DateTime> Parse_DateTime(std::string_view _str);

  // MD5 (RFC 1321) as 32 lower-case hex digits. The text form digests the text as
  // ASCII, each character outside ASCII counting as "?".
  static std::string MD5Hash(std::string_view text);
  static std::string MD5Hash(std::span<const uint8_t> _bytes);

  static bool IsEmail(std::string_view strEmail);
  static bool IsUrl(std::string_view strUrl);

  // ---- audio volume rules ------------------------------------------------------

  // Effects quieter than this are not played at all.
  static constexpr float Min_Sound_Volume = 0.01f;
  // The volume an effect plays at for a requested `volume` and the global factor;
  // nothing when it falls to the threshold or below.
  static std::optional<float> Effect_Volume(float global_factor, float volume);

  // ---- stored settings ------------------------------------------------------------

  // Flags and slider positions; a missing flag or volume reads (and is stored as) 1.
  static bool Music_Flag();
  static void Set_Music_Flag(bool value);
  static float Music_Silder_Volume();
  static void Set_Music_Silder_Volume(float value);
  // The slider's volume while music is on, else 0.
  static float Music_Volume();
  static bool Sound_Flag();
  static void Set_Sound_Flag(bool value);
  static float Sound_Silder_Volume();
  static void Set_Sound_Silder_Volume(float value);
  static float Sound_Volume();
  // The global factor of every effect, "Sound" (default 1), read once per run.
  static float soundVolume();
  static inline float mGlobalVolume = 1;
  static inline bool mLoaded = false;
  // Clamped to 15..60, stored, and applied with vertical sync off.
  static void Set_Screen_FrameRate(int value);
  static int Screen_FrameRate();
  // The device's identifier for the login request (on a desktop, the first Ethernet
  // interface's hardware address; empty when there is none).
  static std::string Get_Device_ID();

  // ---- audio front -----------------------------------------------------------------

  // A named track ("Bgm/Title") at a quarter of the music volume; nothing while music
  // is off or while the same track plays.
  static void PlayMusic(const std::string& name, float fadeOut, float fadeIn, bool loop);
  static void PauseMusic();
  static void UnpauseMusic();
  static inline std::string FMusic_name;
  static inline bool FPauseMusic = false;
  // At Sound_Volume; so the effective volume squared, times the global factor.
  static engine::AudioSource* PlaySound(const engine::AudioClipRef& clip);
  static engine::AudioSource* PlaySound(const engine::AudioClipRef& clip, float volume);
  // Once, overlapping what plays, through the scene's listener; none when the clip is
  // missing, the level is 0.01 or less, or there is no listener.
  static engine::AudioSource* PlaySound(const engine::AudioClipRef& clip, float volume, float pitch);

  // ---- advertising --------------------------------------------------------------

  // The account has the banner removed for good / until this Unix time.
  static inline bool Remove_AD_Flag0 = false;
  static inline int64_t Remove_AD_Time = 0;
  // -1 not known yet, 0 no, 1 yes.
  static inline int FNotch_Flag = -1;
  static inline bool Show_AdMob_Banner_Flag = false;
  // Set where the banner never shows (a developer's run); the strip then leaves no room.
  static inline bool Development_Environment = false;

  // The ad network's unit identifiers (settings; the app fills Ad_Settings from its
  // settings file, Init_Admob_InterstitialAd copies them here).
  static inline TAd_Settings Ad_Settings;
  static inline std::string ADMOB_BANNERS_AD_UNIT_ID;
  static inline std::string ADMOB_INTERSTISIALS_AD_UNIT_ID;
  static inline std::string ADMOB_REWARDEDVIDEO_UNIT_ID;

  static bool Remove_AD_Flag();
  static bool Have_Notch();
  // Models whose screens have a notch.
  static bool Have_Notch_For(std::string_view model);
  // Height in UI units of the strip every full-screen window leaves free at the top.
  static int AD_Height();
  // The figure itself: 50 dp for a notch, 52 dp more while a banner counts, in the
  // 800-unit UI space, rounded half to even.
  static int AD_Height_For(bool notch, bool banner_counts, float screen_dpi, int screen_width);

  static void Init_Admob_InterstitialAd();
  static void Show_AdMob_Banner();
  static void Hide_AdMob_Banner();
  // Shows an interstitial when one is ready; _callBack runs when it has been closed.
  // Otherwise nothing happens and _callBack never runs.
  static void Show_Admob_InterstitialAd(std::function<void()> _callBack);
  // The reward for watching: the rewarded video when it is ready (granted only when
  // it was watched to the end), else an interstitial (granted when it closes). With
  // neither, nothing happens.
  static void Reward_For_Video(std::function<void()> grant);
  // The rewarded video alone; false (and nothing shown) when it is not ready.
  static bool Show_Reward_Video(std::function<void()> grant);
};

// Back to the start of a run. Registered here, beside the fields, so that every file
// that uses them carries the registration.
inline const quellor::StateReset THelper_State_Reset("THelper", [] {
  THelper::mGlobalVolume = 1;
  THelper::mLoaded = false;
  THelper::FMusic_name.clear();
  THelper::FPauseMusic = false;
  THelper::Remove_AD_Flag0 = false;
  THelper::Remove_AD_Time = 0;
  THelper::FNotch_Flag = -1;
  THelper::Show_AdMob_Banner_Flag = false;
  THelper::Development_Environment = false;
  THelper::Ad_Settings = {};
  THelper::ADMOB_BANNERS_AD_UNIT_ID.clear();
  THelper::ADMOB_INTERSTISIALS_AD_UNIT_ID.clear();
  THelper::ADMOB_REWARDEDVIDEO_UNIT_ID.clear();
});

// ---- templates -------------------------------------------------------------------

template <class T>
T* THelper::Get_Component(std::string_view _name, bool throw_error) {
  engine::GameObject* object = Get_Object(_name, throw_error);
  if (!object) return nullptr;
  T* component = object->GetComponent<T>();
  if (!component && throw_error) throw TLookup_Error(object->Name() + "(game object) is null !!!");
  return component;
}

template <class T>
T* THelper::GetChild_Component(engine::GameObject* _parent, std::string_view _name, bool throw_error) {
  engine::GameObject* object = GetChild_Object(_parent, _name, throw_error);
  if (!object) return nullptr;
  T* component = object->GetComponent<T>();
  if (!component && throw_error) {
    throw TLookup_Error(object->Name() + " Child " + std::string(_name) + " is null !!!");
  }
  return component;
}

template <class F>
bool THelper::Try_Setup(F&& step) {
  try {
    step();
    return true;
  } catch (const TLookup_Error& error) {
    Log_Setup_Error(error);
    return false;
  }
}
