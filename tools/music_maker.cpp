// The music: every composed track played through FluidSynth with a General MIDI sound
// font and written as Ogg Vorbis. The loop is played twice without a break and the
// second pass is kept, so that the notes and the reverb still sounding at the loop's
// end are already sounding at its start: the file loops without a click or a gap.

#include <fluidsynth.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/loudness.h"
#include "tools/media_group.h"
#include "tools/music_composer.h"
#include "tools/ogg_vorbis.h"

namespace media {
namespace {

constexpr int kRate = 44100;
constexpr double kTargetLufs = -18;

struct Event {
  double sample;
  bool on;
  int channel, key, velocity;
};

bool Render(const Score& score, const std::string& sound_font, StereoSound& out) {
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kRate);
  fluid_settings_setint(settings, "synth.chorus.active", 0);  // its free-running LFO would break the seam
  fluid_settings_setint(settings, "synth.reverb.active", 1);
  fluid_settings_setint(settings, "synth.polyphony", 256);
  fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  fluid_settings_setnum(settings, "synth.gain", 0.4);
  fluid_synth_t* synth = new_fluid_synth(settings);
  bool ok = synth && fluid_synth_sfload(synth, sound_font.c_str(), 1) != FLUID_FAILED;
  if (!ok) {
    std::fprintf(stderr, "quellor-media: cannot load sound font %s\n", sound_font.c_str());
  } else {
    fluid_synth_set_reverb_group_roomsize(synth, -1, 0.55);
    fluid_synth_set_reverb_group_level(synth, -1, 0.6);
    for (const Part& p : score.parts) {
      if (p.channel != 9) fluid_synth_program_change(synth, p.channel, p.program);
      fluid_synth_cc(synth, p.channel, 7, p.volume);
      fluid_synth_cc(synth, p.channel, 10, p.pan);
      fluid_synth_cc(synth, p.channel, 91, p.reverb);
    }
    // FluidSynth starts notes on its 64-sample blocks: with a loop of whole blocks both
    // passes fall on the grid alike, and the kept pass repeats exactly.
    const size_t block = 64;

    size_t loop = static_cast<size_t>(std::llround(score.LoopSeconds() * kRate / block)) * block;
    double samples_per_beat = static_cast<double>(loop) / score.LoopBeats();
    std::vector<Event> events;
    for (int pass = 0; pass < 2; ++pass)
      for (const Note& n : score.notes) {
        double on = pass * static_cast<double>(loop) + n.beat * samples_per_beat;
        events.push_back({on, true, n.channel, n.key, n.velocity});
        events.push_back({on + n.length * samples_per_beat, false, n.channel, n.key, 0});
      }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
      return a.sample != b.sample ? a.sample < b.sample : (!a.on && b.on);  // offs before ons
    });
    // The kept loop starts a little before the downbeat, where no note begins, so that
    // its seam lies in sound that only continues.
    const size_t lead_in = 16 * block;
    size_t total = 2 * loop, keep_from = loop - lead_in;
    std::vector<float> left(total), right(total);
    size_t at = 0, next = 0;
    while (at < total) {
      while (next < events.size() && static_cast<size_t>(events[next].sample) <= at) {
        const Event& e = events[next++];
        if (e.on) fluid_synth_noteon(synth, e.channel, e.key, e.velocity);
        else fluid_synth_noteoff(synth, e.channel, e.key);
      }
      size_t until = next < events.size() ? std::min(total, static_cast<size_t>(events[next].sample)) : total;
      size_t len = std::clamp<size_t>(until - at, 1, block);
      len = std::min(len, total - at);
      fluid_synth_write_float(synth, static_cast<int>(len), left.data() + at, 0, 1, right.data() + at, 0, 1);
      at += len;
    }
    left.resize(total - lead_in);
    right.resize(total - lead_in);
    out.rate = kRate;
    out.left.assign(left.begin() + keep_from, left.end());
    out.right.assign(right.begin() + keep_from, right.end());
  }
  if (synth) delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return ok;
}

void Normalise(StereoSound& s) {
  double lufs = IntegratedLoudness({s.left, s.right}, s.rate);
  float gain = static_cast<float>(std::pow(10.0, (kTargetLufs - lufs) / 20));
  float peak = 0;
  for (size_t i = 0; i < s.left.size(); ++i) peak = std::max({peak, std::abs(s.left[i]), std::abs(s.right[i])});
  gain = std::min(gain, 0.89f / std::max(peak, 1e-6f));  // never above -1 dBFS
  for (size_t i = 0; i < s.left.size(); ++i) s.left[i] *= gain, s.right[i] *= gain;
}

}  // namespace

// args: the sound font.
bool MakeMusic(const GroupContext& ctx) {
  if (ctx.args.empty()) {
    std::fprintf(stderr, "quellor-media: music needs the sound font\n");
    return false;
  }
  fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
  fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
  auto scores = ComposeAll();
  return ParallelFor(static_cast<int>(scores.size()), [&](int i) {
    StereoSound sound;
    if (!Render(scores[i], ctx.args[0], sound)) return false;
    Normalise(sound);
    return WriteOggVorbis(sound, ctx.Resource("Bgm/" + scores[i].name + ".ogg"), 0.3f);
  });
}

}  // namespace media
