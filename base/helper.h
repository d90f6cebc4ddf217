#pragma once
// THelper, the game's static utility calls, all in one include. Each topic has its own
// header; a file that uses one topic includes that one:
//   base/helper_scene.h     scene look-ups, the back-key rule, quitting
//   base/helper_format.h    text forms of times, dates and ranks; clocks
//   base/helper_digest.h    MD5 digests
//   base/helper_patterns.h  e-mail and web address tests
//   base/helper_settings.h  stored settings (audio switches, reduced motion, frame rate,
//                           device id)
//   base/helper_audio.h     music and sound effects
//   base/helper_ads.h       advertising glue and the banner strip's height

#include "base/helper_ads.h"
#include "base/helper_audio.h"
#include "base/helper_digest.h"
#include "base/helper_format.h"
#include "base/helper_patterns.h"
#include "base/helper_scene.h"
#include "base/helper_settings.h"
