// The game's sound clips, synthesised: tones, bells, noise and glides mixed into short
// mono WAV files, each brought to one loudness (EBU R128) with its peak kept below
// -1 dBFS, so that no clip stands out from another.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "tools/loudness.h"
#include "tools/media_group.h"

namespace media {
namespace {

// A table of recipes drives everything: for each entry MakeSounds allocates a silent float buffer,
// lets the recipe add its parts, levels the result, measures it again and writes it as 16-bit PCM.
// The instrument helpers all end in Clip::Add, which sums into the buffer, so parts may overlap
// and their order does not matter. Some sample generators carry phase or filter state from one
// sample to the next and rely on Add calling them in time order. Levelling must come last, since
// it rescales the finished mix; in a recipe it is the balance between the parts that counts.
constexpr int kRate = 44100;
constexpr double kTargetLufs = -20;
constexpr float kPeakCeiling = 0.85f;  // -1.4 dBFS
constexpr double kTau = 2 * std::numbers::pi;

using Buffer = std::vector<float>;

// Equal-tempered pitch in Hz: 69 gives 440, and 12 steps more, 81, gives 880.
double Midi(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12); }

// Envelope: attack seconds, then exponential decay with the given time constant.
float Env(double t, double attack, double decay) {
  if (t < 0) return 0;
  // An attack of zero starts at full level, which also avoids dividing by zero.
  double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
  // Decay is counted from the end of the attack; the max holds the exponent at zero until then.
  // One decay constant later the level is about 0.37.
  return static_cast<float>(a * std::exp(-std::max(0.0, t - attack) / decay));
}

struct Clip {
  Buffer s;
  // The length is fixed here, 0.4 s being 17640 samples, and the zero fill matters because Add
  // only sums.
  explicit Clip(double seconds) : s(static_cast<size_t>(seconds * kRate), 0.0f) {}
  // Adds fn(t) for t in [start, start + length).
  void Add(double start, double length, const std::function<float(double)>& fn) {
    // A part running past the end of the clip is cut off there, and one starting beyond it adds
    // nothing. The start must not be negative, as it is converted to an unsigned index.
    size_t i0 = static_cast<size_t>(start * kRate), i1 = std::min(s.size(), static_cast<size_t>((start + length) * kRate));
    // fn gets time from the part's own start, not the clip's, once per sample in rising order.
    for (size_t i = i0; i < i1; ++i) s[i] += fn(static_cast<double>(i - i0) / kRate);
  }
};

// A tone gliding from f0 to f1 (exponentially) with a few harmonics.
void Tone(Clip& c, double start, double length, double f0, double f1, double attack, double decay,
          std::vector<float> harmonics = {1}, float gain = 0.5f) {
  double phase = 0;
  c.Add(start, length, [&, f0, f1](double t) {
    // The glide is even in pitch, not in Hz: 900 to 2400 passes about 1470 halfway. Both
    // frequencies must be above zero; equal ones give a steady tone.
    double f = f0 * std::pow(f1 / f0, t / length);
    // Phase is summed step by step because the frequency moves; sin(kTau * f * t) with a changing
    // f would sound the wrong pitch.
    phase += kTau * f / kRate;
    float v = 0;
    // Entry h weights the multiple h + 1 of the base frequency, so {1, 0, 0.11} is the fundamental
    // plus a weak third harmonic.
    for (size_t h = 0; h < harmonics.size(); ++h) v += harmonics[h] * static_cast<float>(std::sin(phase * (h + 1)));
    // A short fade at the end keeps even a long decay free of a click.
    float tail = static_cast<float>(std::min(1.0, (length - t) / 0.01));
    return gain * v * Env(t, attack, decay) * tail;
  });
}

// FM bell: a carrier with an inharmonic modulator whose depth decays faster.
void Bell(Clip& c, double start, double note, double length, float gain = 0.45f, double ratio = 3.5) {
  double f = Midi(note);
  c.Add(start, length, [=](double t) {
    // The modulation depth has a fixed time constant of 0.12 s, while the loudness uses length /
    // 4. The timbre therefore mellows sooner than the sound fades only in bells longer than 0.48
    // s.
    double index = 2.2 * std::exp(-t / 0.12);
    // A ratio of 2.0 puts the added partials on odd multiples of the note; 3.5 puts the first ones
    // between multiples, at 2.5 and 4.5 times it.
    double m = std::sin(kTau * f * ratio * t);
    float tail = static_cast<float>(std::min(1.0, (length - t) / 0.01));
    return gain * tail * Env(t, 0.002, length / 4) * static_cast<float>(std::sin(kTau * f * t + index * m));
  });
}

// Noise through a one-pole low pass (cutoff glides from c0 to c1 Hz) and high pass.
void Noise(Clip& c, double start, double length, double c0, double c1, double attack, double decay, float gain,
           unsigned seed, double highpass = 60) {
  // A fixed seed repeats the same random sequence on every run; recipes give layered or repeated
  // bursts different seeds so that they are not copies of each other.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> uni(-1, 1);
  float lp = 0, hp_in = 0, hp = 0;
  c.Add(start, length, [&, c0, c1](double t) {
    double cutoff = c0 * std::pow(c1 / c0, t / length);
    // Smoothing factor of the low pass, worked out per sample because the cutoff glides. At 3000
    // Hz it is about 0.35, and it nears 1, no filtering, as the cutoff rises.
    float a = static_cast<float>(1 - std::exp(-kTau * cutoff / kRate));
    lp += a * (uni(rng) - lp);
    float r = static_cast<float>(std::exp(-kTau * highpass / kRate));
    // The high pass needs the previous low-passed sample, so hp_in may be updated only after this
    // line.
    hp = r * (hp + lp - hp_in);
    hp_in = lp;
    float tail = static_cast<float>(std::min(1.0, (length - t) / 0.01));
    return gain * hp * Env(t, attack, decay) * tail * 2.5f;
  });
}

// With a decay of length / 3.5 the note is down to about 3% at its end, so the closing fade has
// little left to remove.
void Pluck(Clip& c, double start, double note, double length, float gain = 0.4f) {
  Tone(c, start, length, Midi(note), Midi(note), 0.002, length / 3.5, {1, 0.45f, 0.25f, 0.12f}, gain);
}

// The decay is longer than the note, which is still at about half level when the closing fade ends
// it; this makes it sound held. The pitch drifts up by 0.2%.
void Brass(Clip& c, double start, double note, double length, float gain = 0.3f) {
  // A soft saw: harmonics 1/n, brighter at the start.
  Tone(c, start, length, Midi(note), Midi(note) * 1.002, 0.025, length * 1.4, {1, 0.5f, 0.33f, 0.25f, 0.2f, 0.16f}, gain);
}

void Pop(Clip& c, double start, double f0, double f1, double length, float gain = 0.6f) {
  Tone(c, start, length, f0, f1, 0.001, length / 3, {1, 0.2f}, gain);
}

// The name becomes the file name, so it must be unique in the table. Parts placed by make should
// end within seconds, or Add cuts them without their closing fade.
struct ClipDef {
  const char* name;
  double seconds;
  std::function<void(Clip&)> make;
};

std::vector<ClipDef> Clips() {
  return {
      {"Click", 0.12, [](Clip& c) { Pop(c, 0, 1400, 900, 0.1); Noise(c, 0, 0.02, 6000, 3000, 0.0005, 0.004, 0.3f, 1); }},
      {"Press", 0.14, [](Clip& c) { Pop(c, 0, 800, 560, 0.13); Pop(c, 0.0, 1600, 1100, 0.05, 0.2f); }},
      {"Show", 0.4, [](Clip& c) {
         Noise(c, 0, 0.3, 400, 5000, 0.12, 0.08, 0.25f, 2);
         Bell(c, 0.12, 84, 0.28, 0.3f, 2.0);
       }},
      {"Input", 0.08, [](Clip& c) { Noise(c, 0, 0.04, 5000, 2500, 0.0005, 0.008, 0.5f, 3); Pop(c, 0, 2200, 1800, 0.05, 0.3f); }},
      // Two quick falling buzzes close together: a failed link must be heard as well as
      // the click, so its energy is not spread thin over a long, low tone.
      {"Error", 0.16, [](Clip& c) {
         Tone(c, 0, 0.07, Midi(59), Midi(57), 0.003, 0.05, {1, 0.5f, 0.33f, 0.25f, 0.2f}, 0.35f);
         // Starts 15 ms before the first buzz ends, so there is no gap between them.
         Tone(c, 0.055, 0.09, Midi(55), Midi(53), 0.003, 0.04, {1, 0.5f, 0.33f, 0.25f, 0.2f}, 0.35f);
       }},
      {"Warning", 0.55, [](Clip& c) {
         for (int i = 0; i < 3; ++i) Tone(c, i * 0.18, 0.16, Midi(i % 2 ? 76 : 81), Midi(i % 2 ? 76 : 81), 0.005, 0.3, {1, 0, 0.11f}, 0.35f);
       }},
      {"Block", 0.3, [](Clip& c) {
         Tone(c, 0, 0.25, 190, 120, 0.002, 0.06, {1, 0.3f}, 0.6f);
         Noise(c, 0, 0.12, 1800, 600, 0.001, 0.03, 0.4f, 4);
         Noise(c, 0.07, 0.08, 3000, 1500, 0.001, 0.015, 0.25f, 5);
       }},
      {"Go", 0.6, [](Clip& c) {
         for (int i = 0; i < 3; ++i) Pluck(c, i * 0.05, 72 + std::vector<int>{0, 4, 7}[i], 0.5, 0.25f);
         Bell(c, 0.15, 84, 0.45, 0.3f, 2.0);
       }},
      {"Ready", 0.4, [](Clip& c) { Tone(c, 0, 0.38, Midi(79), Midi(79), 0.004, 0.12, {1, 0.25f, 0.1f}, 0.45f); }},
      {"Hints", 0.6, [](Clip& c) {
         int notes[] = {79, 81, 84, 88, 91};
         for (int i = 0; i < 5; ++i) Bell(c, i * 0.06, notes[i], 0.3, 0.22f, 2.0);
       }},
      {"Show_Hints", 0.7, [](Clip& c) {
         for (int i = 0; i < 3; ++i) Bell(c, 0, 76 + std::vector<int>{0, 4, 7}[i], 0.65, 0.2f, 3.0);
         Noise(c, 0, 0.6, 6000, 9000, 0.2, 0.15, 0.08f, 6, 3000);
       }},
      {"Star", 0.6, [](Clip& c) { Bell(c, 0, 88, 0.58, 0.35f, 2.0); Bell(c, 0.03, 95, 0.4, 0.12f, 2.0); }},
      {"StarIn", 0.45, [](Clip& c) {
         Tone(c, 0, 0.4, Midi(72), Midi(91), 0.01, 0.25, {1, 0.3f}, 0.3f);
         Bell(c, 0.25, 91, 0.2, 0.2f, 2.0);
       }},
      {"StarOut", 0.45, [](Clip& c) { Tone(c, 0, 0.42, Midi(84), Midi(64), 0.005, 0.2, {1, 0.2f, 0.1f}, 0.35f); }},
      {"Winner", 1.2, [](Clip& c) {
         int notes[] = {67, 72, 76, 79};
         for (int i = 0; i < 4; ++i) Brass(c, i * 0.12, notes[i], i == 3 ? 0.75 : 0.14, 0.22f);
         Brass(c, 0.36, 72, 0.75, 0.12f);
         Bell(c, 0.36, 91, 0.7, 0.15f, 2.0);
       }},
      {"Win", 0.9, [](Clip& c) {
         int notes[] = {72, 76, 79, 84};
         // Each note is shorter by its own delay, so all four end together at 0.8 s.
         for (int i = 0; i < 4; ++i) Pluck(c, i * 0.08, notes[i], 0.8 - i * 0.08, 0.3f);
         Bell(c, 0.3, 96, 0.55, 0.15f, 2.0);
       }},
      {"Lost", 1.1, [](Clip& c) {
         int notes[] = {67, 66, 65};
         for (int i = 0; i < 3; ++i) Brass(c, i * 0.25, notes[i], 0.24, 0.25f);
         // Takes the fourth 0.25 s step and continues the semitone descent 67, 66, 65 with 64,
         // sliding on to 62.
         Tone(c, 0.75, 0.35, Midi(64), Midi(62), 0.02, 0.4, {1, 0.5f, 0.33f, 0.25f}, 0.25f);
       }},
      {"Lost1", 0.55, [](Clip& c) { Tone(c, 0, 0.52, Midi(70), Midi(58), 0.01, 0.3, {1, 0.4f, 0.2f}, 0.35f); }},
      {"Mission_Complete", 1.6, [](Clip& c) {
         int notes[] = {67, 72, 76, 79, 84};
         for (int i = 0; i < 5; ++i) Brass(c, i * 0.11, notes[i], i == 4 ? 1.0 : 0.12, 0.2f);
         // A quiet chord under the last melody note, which also starts at 0.44 s and lasts 1.0 s.
         for (int i = 0; i < 3; ++i) Brass(c, 0.44, 72 + std::vector<int>{0, 4, 7}[i], 1.0, 0.09f);
         for (int i = 0; i < 4; ++i) Bell(c, 0.5 + i * 0.09, 91 + std::vector<int>{0, 5, 9, 12}[i], 0.5, 0.1f, 2.0);
       }},
      {"Incorrect", 0.45, [](Clip& c) {
         for (int i = 0; i < 2; ++i) Tone(c, i * 0.2, 0.18, 160, 150, 0.004, 0.3, {1, 0.6f, 0.45f, 0.3f, 0.2f}, 0.3f);
       }},
      {"Zuvo", 0.35, [](Clip& c) { Bell(c, 0, 84, 0.2, 0.3f, 2.0); Bell(c, 0.07, 91, 0.28, 0.3f, 2.0); }},
      {"Clock2", 1.0, [](Clip& c) {
         for (int i = 0; i < 4; ++i) {
           Noise(c, i * 0.25, 0.05, i % 2 ? 2500 : 4000, 1500, 0.0005, 0.01, 0.5f, 10 + i, 800);
           Pop(c, i * 0.25, i % 2 ? 1300 : 1800, i % 2 ? 1200 : 1700, 0.05, 0.25f);
         }
       }},
      {"Pa0", 0.1, [](Clip& c) { Pop(c, 0, 1800, 2600, 0.08, 0.5f); }},
      {"Pa1", 0.1, [](Clip& c) { Pop(c, 0, 900, 600, 0.08, 0.5f); Noise(c, 0, 0.03, 3000, 1000, 0.0005, 0.006, 0.3f, 7); }},
      {"SClick1", 0.08, [](Clip& c) { Pop(c, 0, 2400, 2000, 0.05, 0.45f); }},
      {"Disappear_0", 0.25, [](Clip& c) { Pop(c, 0, 500, 1500, 0.2); Noise(c, 0, 0.12, 4000, 800, 0.002, 0.03, 0.2f, 20); }},
      {"Disappear_1", 0.25, [](Clip& c) { Pop(c, 0, 600, 1900, 0.18); Noise(c, 0, 0.12, 5000, 900, 0.002, 0.03, 0.2f, 21); }},
      {"Disappear_2", 0.25, [](Clip& c) { Pop(c, 0, 450, 1200, 0.22); Pop(c, 0.05, 900, 2000, 0.12, 0.25f); }},
      {"Disappear_3", 0.25, [](Clip& c) { Pop(c, 0, 700, 2200, 0.16); Noise(c, 0.02, 0.1, 7000, 2000, 0.002, 0.025, 0.2f, 23); }},
      {"Fx_Words_OK", 0.45, [](Clip& c) { for (int n : {84, 88, 91}) Bell(c, 0, n, 0.42, 0.16f, 2.0); }},
      {"Fx_Firework", 1.3, [](Clip& c) {
         Tone(c, 0, 0.45, 900, 2400, 0.05, 0.4, {1}, 0.12f);
         Noise(c, 0.45, 0.8, 3000, 300, 0.002, 0.18, 0.6f, 30);
         std::mt19937 rng(31);
         // Crackles come 45 ms apart plus a random 0 to 19 ms; the latest possible one ends near
         // 1.18 s, inside the clip.
         for (int i = 0; i < 14; ++i) Noise(c, 0.55 + i * 0.045 + (rng() % 20) / 1000.0, 0.03, 8000, 5000, 0.0005, 0.005, 0.25f, 40 + i, 2000);
       }},
      {"Fx_Aim", 0.3, [](Clip& c) {
         Tone(c, 0, 0.08, Midi(93), Midi(93), 0.002, 0.05, {1, 0, 0.2f}, 0.3f);
         Tone(c, 0.12, 0.14, Midi(98), Midi(98), 0.002, 0.07, {1, 0, 0.2f}, 0.3f);
       }},
      {"Fx_UI_Press", 0.12, [](Clip& c) { Pop(c, 0, 1000, 700, 0.1, 0.5f); }},
      {"Fx_AirExplode", 0.8, [](Clip& c) {
         Tone(c, 0, 0.6, 110, 40, 0.002, 0.18, {1, 0.3f}, 0.7f);
         Noise(c, 0, 0.75, 2500, 200, 0.002, 0.15, 0.7f, 50);
       }},
  };
}

// Lowest byte first: 44100, which is 0xAC44, goes out in 4 bytes as 44 AC 00 00. At most 4 bytes
// may be asked for, since a shift by 32 is undefined.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

bool WriteWav(const std::filesystem::path& file, const Buffer& s) {
  std::vector<uint8_t> out;
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  uint32_t bytes = static_cast<uint32_t>(s.size() * 2);
  tag("RIFF");
  // The RIFF size leaves out its own tag and size field: 44 header bytes less 8, plus the samples.
  PutLe(out, 36 + bytes, 4);
  tag("WAVE");
  tag("fmt ");
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);
  PutLe(out, 1, 2);
  PutLe(out, kRate, 4);
  // Bytes per second, then bytes per frame and bits per sample; the three must agree with 16-bit
  // mono.
  PutLe(out, kRate * 2, 4);
  PutLe(out, 2, 2);
  PutLe(out, 16, 2);
  tag("data");
  PutLe(out, bytes, 4);
  // Clamping comes before the conversion so that an overshoot cannot wrap round to the opposite
  // sign.
  for (float v : s) PutLe(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767))), 2);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream f(file, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(f);
}

// Gain to the target loudness; where that would pass the ceiling, a soft limiter
// (tanh knee) takes the peaks and the gain is found again.
void Normalise(Buffer& s) {
  Buffer original = s;
  float drive = 1;
  for (int round = 0; round < 6; ++round) {
    // Each round restarts from the untouched mix, so limiting is never applied on top of earlier
    // limiting.
    s = original;
    if (drive > 1)
      for (float& v : s) v = std::tanh(v * drive) / drive;
    double lufs = IntegratedLoudness({s}, kRate);
    // Decibels to a factor: a clip at -26 LUFS needs +6 dB, about 2.0.
    float gain = static_cast<float>(std::pow(10.0, (kTargetLufs - lufs) / 20));
    float peak = 0;
    for (float& v : s) peak = std::max(peak, std::abs(v *= gain));
    if (peak <= kPeakCeiling) return;
    // A peak of 1.2 raises drive from 1 to about 1.69. The tanh then squeezes loud samples while
    // hardly touching quiet ones, and the extra 1.2 makes drive grow by over a fifth each round.
    drive *= peak / kPeakCeiling * 1.2f;
  }
}

}  // namespace

bool MakeSounds(const GroupContext& ctx) {
  auto clips = Clips();
  return ParallelFor(static_cast<int>(clips.size()), [&](int i) {
    Clip c(clips[i].seconds);
    clips[i].make(c);
    Normalise(c.s);
    double lufs = IntegratedLoudness({c.s}, kRate);
    // Measured afresh after levelling; a clip more than 0.5 LU off target is reported and not
    // written.
    if (std::abs(lufs - kTargetLufs) > 0.5) {
      std::fprintf(stderr, "quellor-media: %s at %.1f LUFS\n", clips[i].name, lufs);
      return false;
    }
    return WriteWav(ctx.Resource(std::string("Sound/") + clips[i].name + ".wav"), c.s);
  });
}

}  // namespace media
