// The tracks: each a description (tempo, metre, key, two 8-bar chord sections, a part
// style for melody, bass, accompaniment and drums, and the instruments), from which
// the composer writes the notes. Melodies are built from a seeded motif: a two-bar
// rhythm stated, restated over the next chords, contrasted, and brought home to the
// key note, with strong beats on chord tones and steps in between.

#include "tools/music_composer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace media {
namespace {

// Turns a table of track descriptions into scores of timed notes. Compose works out how many 8-bar
// sections a track needs, lists its instruments, then walks the sections in AABA order, writing
// one melody per section and bass, accompaniment, pads and drums bar by bar. Notes pass through
// one Writer per track, which swings, varies and appends them, so they land in the score in
// writing order, not in time order. The melody draws from a generator of its own section, while
// the Writer's generator is shared by everything else, so adding a note there changes later random
// choices.
enum class Bass { Pop, OomPah, Waltz, Walking, Tumbao, Bossa, Merengue, Boogie, Whole, Reggae, Synth };
enum class Comp { Strum, Offbeat, Waltz, Stride, Montuno, BossaComp, Arp, Pad, Block, Stabs, None };
enum class Drums { Pop, Polka, Clock, Swing, Sparkle, Mambo, Bossa, Merengue, Forest, Machine, Reggae, Soft, None };
enum class Rhythm { Busy, Medium, Sparse, Waltz, Swing };

// Semitones above the tonic, ascending within one octave. Each scale needs exactly seven entries,
// because ChordOf and key_of wrap their index at 7 and add an octave of 12 for each wrap.
const std::vector<int> kMajor = {0, 2, 4, 5, 7, 9, 11};
const std::vector<int> kMinor = {0, 2, 3, 5, 7, 8, 10};
const std::vector<int> kDorian = {0, 2, 3, 5, 7, 9, 10};
const std::vector<int> kMixolydian = {0, 2, 4, 5, 7, 9, 10};
const std::vector<int> kLydian = {0, 2, 4, 6, 7, 9, 11};

// The rows in Tracks fill this by position, so a field moved or inserted here shifts the meaning
// of each value after it. Only extra has a default, which is why it stands last and most rows
// leave it out.
struct TrackDef {
  std::string name;
  double bpm;
  int beats_per_bar;
  int root;  // MIDI key of the tonic near middle C
  std::vector<int> scale;
  // Compose reads entries 0 to 7 directly, so a shorter list would be read past its end. In a
  // major key 14 means the fifth degree with its seventh, 4 the same chord without it.
  std::vector<int> section_a, section_b;  // 8 chord degrees each (0 = I); +10 adds the seventh
  Rhythm rhythm;
  bool swing;
  int lead, lead_octave;  // program, octave shift of the melody against root
  int counter;            // program playing a third below in B sections; -1 none
  int comp;
  Comp comp_style;
  int bass;
  Bass bass_style;
  int pad;  // sustained chords; -1 none
  Drums drums;
  // Starts the Writer's generator and, multiplied by 31 plus an offset, the melody seeds. Changing
  // it gives the track another tune.
  unsigned seed;
  // Compose writes notes for 79 and 123 only. Another program here would add a part without notes.
  int extra = -1;  // a voice of the track's own (cuckoo, birds): program, -1 none
};

std::vector<TrackDef> Tracks() {
  // Degrees: 0 I, 1 ii, 2 iii, 3 IV, 4 V, 5 vi, 6 vii; +10 adds the seventh.
  return {
      {"After_School_Jamboree", 138, 4, 60, kMajor, {0, 5, 3, 4, 0, 5, 1, 4}, {3, 4, 2, 5, 1, 4, 0, 4},
       Rhythm::Busy, false, 12, 1, 61, 25, Comp::Strum, 33, Bass::Pop, -1, Drums::Pop, 11},
      {"Bunny_Hop", 126, 2, 65, kMajor, {0, 0, 4, 4, 4, 4, 0, 0}, {3, 3, 0, 0, 4, 4, 0, 4},
       Rhythm::Medium, false, 71, 0, -1, 21, Comp::Offbeat, 58, Bass::OomPah, -1, Drums::Polka, 22},
      {"Cuckoo_Clock", 112, 3, 67, kMajor, {0, 4, 0, 3, 0, 4, 14, 0}, {3, 0, 4, 0, 3, 0, 14, 4},
       Rhythm::Waltz, false, 10, 0, -1, 45, Comp::Waltz, 45, Bass::Waltz, 49, Drums::Clock, 33, 79},
      {"Darktown_Strutters_Ball", 152, 4, 58, kMajor, {10, 15, 11, 14, 10, 15, 11, 14}, {13, 13, 10, 15, 11, 14, 10, 14},
       Rhythm::Swing, true, 56, 0, 71, 3, Comp::Stride, 32, Bass::Walking, -1, Drums::Swing, 44},
      {"Fantasyland", 84, 3, 63, kLydian, {0, 1, 0, 1, 5, 3, 1, 4}, {3, 0, 3, 0, 5, 2, 1, 4},
       Rhythm::Sparse, false, 8, 1, -1, 46, Comp::Arp, 48, Bass::Whole, 49, Drums::Sparkle, 55},
      {"Happy_Birthday_Mambo", 176, 4, 62, kMajor, {0, 4, 4, 0, 0, 3, 4, 0}, {3, 0, 4, 0, 3, 0, 4, 4},
       Rhythm::Busy, false, 56, 0, 65, 0, Comp::Montuno, 32, Bass::Tumbao, -1, Drums::Mambo, 66},
      {"How_About_It", 104, 4, 57, kDorian, {10, 13, 10, 13, 11, 14, 10, 14}, {13, 16, 12, 15, 11, 14, 10, 14},
       Rhythm::Medium, false, 11, 1, -1, 26, Comp::BossaComp, 35, Bass::Bossa, -1, Drums::Bossa, 77},
      {"Jigsaw_Puzzle", 120, 4, 62, kMajor, {0, 3, 4, 0, 5, 1, 4, 0}, {5, 2, 3, 0, 1, 4, 0, 4},
       Rhythm::Busy, false, 13, 1, 70, 45, Comp::Block, 70, Bass::OomPah, -1, Drums::Soft, 88},
      {"Merengue_de_Limon", 148, 4, 69, kMajor, {0, 4, 4, 0, 0, 4, 4, 0}, {3, 0, 4, 0, 3, 0, 4, 4},
       Rhythm::Busy, false, 21, 0, 65, 24, Comp::Offbeat, 33, Bass::Merengue, -1, Drums::Merengue, 99},
      {"Rainbow_Forest", 96, 4, 64, kMajor, {0, 3, 5, 4, 0, 3, 1, 4}, {3, 0, 3, 4, 5, 2, 3, 4},
       Rhythm::Medium, false, 73, 0, -1, 24, Comp::Arp, 32, Bass::Whole, 89, Drums::Forest, 111, 123},
      {"Robot_Boogie", 116, 4, 52, kMixolydian, {0, 0, 3, 0, 4, 3, 0, 4}, {3, 3, 0, 0, 4, 3, 0, 0},
       Rhythm::Busy, true, 80, 1, -1, 4, Comp::Stabs, 38, Bass::Boogie, -1, Drums::Machine, 122},
      {"Title", 128, 4, 60, kMajor, {0, 4, 5, 3, 0, 4, 3, 4}, {5, 3, 0, 4, 5, 3, 1, 4},
       Rhythm::Medium, false, 9, 1, 48, 0, Comp::Strum, 33, Bass::Pop, 48, Drums::Pop, 133},
      {"Palmtrees", 100, 4, 65, kMajor, {0, 3, 4, 3, 0, 3, 4, 0}, {5, 3, 0, 4, 5, 3, 4, 4},
       Rhythm::Medium, false, 114, 0, -1, 24, Comp::Offbeat, 33, Bass::Reggae, -1, Drums::Reggae, 144},
      {"Waiting", 80, 4, 56, kMajor, {0, 5, 3, 4, 0, 5, 1, 4}, {3, 0, 3, 4, 5, 2, 3, 4},
       Rhythm::Sparse, false, 10, 1, -1, 46, Comp::Arp, 32, Bass::Whole, 89, Drums::None, 155},
  };
}

struct Chord {
  std::vector<int> tones;  // semitones from the key's root, ascending from the chord root
};

// Stacks thirds by taking every other scale step from the chord's degree. Degree 14 in major gives
// steps 4, 6, 8 and 10, hence tones 7, 11, 14 and 17: steps past 6 wrap to the scale's start an
// octave up, which keeps the tones ascending.
Chord ChordOf(const TrackDef& t, int degree) {
  bool seventh = degree >= 10;
  int d = degree % 10;
  Chord c;
  int n = seventh ? 4 : 3;
  for (int i = 0; i < n; ++i) {
    int step = d + 2 * i;
    c.tones.push_back(t.scale[step % 7] + 12 * (step / 7));
  }
  return c;
}

// Keeps references to the score and the track, so both must outlive it.
class Writer {
 public:
  Writer(Score& s, const TrackDef& t) : s_(s), t_(t), rng_(t.seed) {}

  // The beat counts from the start of the track, not of the bar. Swing moves only the onset and
  // leaves the length as given. Each call draws once from the shared generator for its velocity.
  void Add(double beat, double length, int channel, int key, int velocity) {
    if (t_.swing) {
      beat = Swing(beat);
    }
    velocity = std::clamp(velocity + Jitter(6), 20, 127);
    s_.notes.push_back({beat, length, channel, key, velocity});
  }
  // A range of 6 takes the draw modulo 13, giving 0 to 12, and shifts it to -6 to 6. The cast
  // comes before the subtraction, since an unsigned result would wrap instead of going negative.
  int Jitter(int range) { return static_cast<int>(rng_() % (2 * range + 1)) - range; }
  std::mt19937& Rng() { return rng_; }
  const TrackDef& Def() const { return t_; }

 private:
  // Swung eighths: an off-beat eighth lands two thirds into the beat.
  static double Swing(double beat) {
    // Only a position on the half beat moves: 2.5 becomes about 2.667, while 2.25 and 2.75 stay.
    // The tolerance absorbs rounding in summed beat positions.
    double whole = std::floor(beat), frac = beat - whole;
    if (std::abs(frac - 0.5) < 1e-6) return whole + 2.0 / 3.0;
    return beat;
  }
  Score& s_;
  const TrackDef& t_;
  std::mt19937 rng_;
};

// Notes and parts are matched by these channel numbers, so each channel written to needs its entry
// in the score's parts. Channel 9, counted from zero, is the percussion channel of General MIDI,
// where a key picks an instrument instead of a pitch.
constexpr int kLead = 0, kCounter = 1, kComp = 2, kBass = 3, kPad = 4, kExtra = 5, kDrums = 9;

// One bar's bass line for the chord (root key given) and the next chord's root.
void BassBar(Writer& w, double bar, int beats, const Chord& c, int root_key, int next_root) {
  const Bass style = w.Def().bass_style;
  // Chord tones are measured from the key's root, but root_key is already the chord's own root, so
  // the first tone is taken off again. For tones 5, 9, 12 and root_key 41 the fifth is 41 + 12 - 5
  // = 48.
  auto tone = [&](int i) { return root_key + c.tones[i % c.tones.size()] - c.tones[0] + (i >= static_cast<int>(c.tones.size()) ? 12 : 0); };
  int fifth = tone(2), third = tone(1);
  auto n = [&](double at, int key, double len, int vel = 92) { w.Add(bar + at, len, kBass, key, vel); };
  // Styles with fixed onsets reach up to beat 3.5 and so need a bar of four. Tracks in two or
  // three must use one that follows the beat count or fits the shorter bar, as OomPah, Waltz and
  // Whole do. The same holds for the accompaniment and drum styles.
  switch (style) {
    case Bass::Pop:
      n(0, root_key, 1.0, 100); n(1.5, root_key, 0.5); n(2, fifth, 1.0); n(3, root_key + 12, 0.5, 80); n(3.5, fifth, 0.5, 84);
      break;
    case Bass::OomPah:
      for (int b = 0; b < beats; ++b) n(b, b % 2 ? fifth - 12 : root_key, 0.45, b % 2 ? 84 : 100);
      break;
    case Bass::Waltz:
      n(0, root_key, 0.9, 100);
      break;
    case Bass::Walking: {
      // The last beat sits a semitone above or below the next bar's root, so the line slides into
      // it. The side is drawn from the Writer's generator.
      int approach = next_root + ((w.Rng()() % 2) ? 1 : -1);
      n(0, root_key, 0.95, 100); n(1, third, 0.95); n(2, fifth, 0.95); n(3, approach, 0.95, 86);
      break;
    }
    case Bass::Tumbao:
      n(1.5, fifth - 12, 1.4, 96); n(3, root_key, 1.0, 100);
      break;
    case Bass::Bossa:
      n(0, root_key, 1.4, 96); n(1.5, fifth - 12, 0.5, 84); n(2, fifth - 12, 1.4, 92); n(3.5, root_key, 0.5, 84);
      break;
    case Bass::Merengue:
      n(0, root_key, 0.5, 100); n(1, fifth - 12, 0.45, 88); n(1.5, root_key, 0.45, 90); n(2, root_key, 0.5, 96);
      n(3, fifth - 12, 0.45, 88); n(3.5, third - 12, 0.45, 86);
      break;
    case Bass::Boogie: {
      // Fixed semitones above the root, not chord tones, so the third is major whatever the chord.
      // Eight eighths fill a bar of four.
      const int steps[] = {0, 4, 7, 9, 10, 9, 7, 4};
      for (int i = 0; i < 8; ++i) n(i * 0.5, root_key + steps[i], 0.45, i % 2 ? 84 : 98);
      break;
    }
    case Bass::Whole:
      // Stops a tenth of a beat early, so a following bar on the same root strikes the key afresh
      // instead of overlapping it.
      n(0, root_key, beats - 0.1, 88);
      break;
    case Bass::Reggae:
      n(0, root_key, 0.9, 96); n(1.5, fifth - 12, 0.45, 84); n(2.5, root_key, 0.45, 88); n(3, third, 0.9, 84);
      break;
    case Bass::Synth:
      for (int i = 0; i < 8; ++i) n(i * 0.5, root_key + (i % 4 == 2 ? 12 : 0), 0.4, i % 2 ? 84 : 98);
      break;
  }
}

// The chord's keys in the middle register, voiced close above the given floor.
std::vector<int> Voicing(const Chord& c, int key_root, int floor) {
  std::vector<int> keys;
  for (int t : c.tones) {
    // Folds each tone into the twelve keys from floor upwards. With key root 60 and floor 55,
    // tones 5, 9, 12 start as 65, 69, 72 and end as 65, 57, 60. Folding can break the ascending
    // order, hence the sort: the rolled chords and arpeggios count on low to high.
    int k = key_root + t;
    while (k < floor) k += 12;
    while (k >= floor + 12) k -= 12;
    keys.push_back(k);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

void CompBar(Writer& w, double bar, int beats, const Chord& c, int key_root) {
  auto keys = Voicing(c, key_root, key_root - 5);
  auto chord = [&](double at, double len, int vel) {
    // Each higher key enters 0.01 beat later, a light roll of about 4 ms per key at 138 bpm.
    for (size_t i = 0; i < keys.size(); ++i) w.Add(bar + at + i * 0.01, len, kComp, keys[i], vel);
  };
  switch (w.Def().comp_style) {
    case Comp::Strum:
      chord(0, 0.9, 72); chord(1.5, 0.4, 60); chord(2.5, 0.4, 62); chord(3, 0.9, 66);
      break;
    case Comp::Offbeat:
      for (int b = 0; b < beats; ++b) chord(b + 0.5, 0.35, 66);
      break;
    case Comp::Waltz:
      chord(1, 0.9, 60); chord(2, 0.95, 58);
      break;
    case Comp::Stride:
      chord(1, 0.45, 64); chord(3, 0.45, 64);
      break;
    case Comp::Montuno: {
      // Six onsets cycle through the chord's keys, so a triad is played twice per bar and a
      // seventh chord one and a half times, each key doubled an octave up.
      const double at[] = {0, 1, 1.5, 2.5, 3, 3.5};
      for (int i = 0; i < 6; ++i) {
        int k = keys[i % keys.size()];
        w.Add(bar + at[i], 0.4, kComp, k, 70);
        w.Add(bar + at[i], 0.4, kComp, k + 12, 62);
      }
      break;
    }
    case Comp::BossaComp:
      chord(0, 0.9, 58); chord(1.5, 0.9, 54); chord(3, 0.4, 52);
      break;
    case Comp::Arp: {
      std::vector<int> up = keys;
      for (int k : keys) up.push_back(k + 12);
      int steps = beats * 2;
      for (int i = 0; i < steps; ++i) {
        // Runs up and back down without repeating the turning notes. A triad gives six keys and a
        // cycle of ten: a bar of four plays 0 1 2 3 4 5 4 3, a bar of three only the climb. The
        // count restarts with each bar.
        int idx = i % (2 * static_cast<int>(up.size()) - 2);
        if (idx >= static_cast<int>(up.size())) idx = 2 * static_cast<int>(up.size()) - 2 - idx;
        w.Add(bar + i * 0.5, 1.2, kComp, up[idx], 56 + (i == 0 ? 8 : 0));
      }
      break;
    }
    case Comp::Pad:
      chord(0, beats - 0.05, 50);
      break;
    case Comp::Block:
      for (int b = 0; b < beats; ++b) chord(b, 0.3, b % 2 ? 54 : 62);
      break;
    case Comp::Stabs:
      chord(0, 0.3, 70); chord(1.5, 0.3, 64); chord(2.5, 0.25, 60); chord(3.5, 0.25, 62);
      break;
    case Comp::None:
      break;
  }
}

// The fill is asked for in the last bar of a section and adds hits on top of the pattern,
// replacing none.
void DrumBar(Writer& w, double bar, int beats, bool fill) {
  auto hit = [&](double at, int key, int vel) { w.Add(bar + at, 0.25, kDrums, key, vel); };
  switch (w.Def().drums) {
    case Drums::Pop:
      for (int i = 0; i < beats * 2; ++i) hit(i * 0.5, 42, i % 2 ? 58 : 74);
      hit(0, 36, 100); hit(2, 36, 92); hit(2.5, 36, 74); hit(1, 38, 90); hit(3, 38, 94);
      if (fill) { hit(3.5, 38, 80); hit(3.75, 38, 86); }
      break;
    case Drums::Polka:
      for (int b = 0; b < beats; ++b) { hit(b, b % 2 ? 38 : 36, b % 2 ? 76 : 92); hit(b + 0.5, 54, 60); }
      break;
    case Drums::Clock:
      for (int b = 0; b < beats; ++b) hit(b, b % 2 ? 77 : 76, b == 0 ? 82 : 66);
      if (fill) hit(0, 81, 60);
      break;
    case Drums::Swing:
      hit(0, 51, 78); hit(1, 51, 70); hit(1.5, 51, 58); hit(2, 51, 76); hit(3, 51, 70); hit(3.5, 51, 58);
      hit(1, 44, 60); hit(3, 44, 62); hit(0, 36, 60); hit(2, 36, 54);
      if (fill) { hit(3, 38, 70); hit(3.5, 38, 78); }
      break;
    case Drums::Sparkle:
      hit(0, 81, 52);
      for (int b = 0; b < beats; ++b) hit(b + 0.5, 70, 36);
      break;
    case Drums::Mambo: {
      for (int b = 0; b < beats; ++b) hit(b, 56, b % 2 ? 62 : 76);
      // A two-bar pattern: the bar's start in beats divided by the metre gives its number, so beat
      // 12 in four is bar 3, an odd one, and takes the second half. Sections of eight bars keep
      // the pairs aligned.
      bool first = static_cast<int>(bar / beats) % 2 == 0;
      if (first) { hit(0, 75, 80); hit(1.5, 75, 78); hit(3, 75, 80); } else { hit(1, 75, 80); hit(2, 75, 80); }
      hit(1, 62, 70); hit(3, 63, 86); hit(3.5, 63, 80); hit(3.5, 64, 78); hit(0, 36, 70);
      if (fill) { hit(2.5, 65, 80); hit(3, 66, 84); }
      break;
    }
    case Drums::Bossa: {
      for (int i = 0; i < beats * 2; ++i) hit(i * 0.5, 70, i % 2 ? 40 : 54);
      bool first = static_cast<int>(bar / beats) % 2 == 0;
      if (first) { hit(0, 37, 70); hit(1.5, 37, 66); hit(3, 37, 68); } else { hit(1, 37, 68); hit(2.5, 37, 66); }
      hit(0, 36, 66); hit(1.5, 36, 50); hit(2, 36, 62); hit(3.5, 36, 50);
      break;
    }
    case Drums::Merengue:
      for (int i = 0; i < beats * 4; ++i) hit(i * 0.25, 69, i % 4 == 0 ? 74 : (i % 2 ? 44 : 56));
      hit(0, 64, 86); hit(2, 64, 86); hit(1.5, 60, 72); hit(3.5, 60, 74); hit(0, 36, 72); hit(2, 36, 70);
      if (fill) { hit(3, 63, 84); hit(3.25, 63, 80); hit(3.5, 62, 82); }
      break;
    case Drums::Forest:
      for (int i = 0; i < beats * 2; ++i) hit(i * 0.5, 70, i % 2 ? 34 : 46);
      hit(0, 36, 52); hit(2, 37, 44);
      if (fill) hit(3, 76, 50);
      break;
    case Drums::Machine:
      for (int i = 0; i < beats * 4; ++i) hit(i * 0.25, 42, i % 2 ? 46 : 62);
      hit(0, 36, 104); hit(1.5, 36, 80); hit(2, 36, 98); hit(1, 39, 88); hit(3, 39, 90); hit(3.5, 46, 60);
      if (fill) { hit(3.25, 39, 70); hit(3.75, 39, 76); }
      break;
    case Drums::Reggae:
      for (int i = 0; i < beats * 2; ++i) hit(i * 0.5, 42, i % 2 ? 50 : 60);
      hit(2, 36, 92); hit(2, 37, 80); hit(1, 70, 50); hit(3, 70, 50);
      if (fill) hit(3.5, 37, 70);
      break;
    case Drums::Soft:
      hit(0, 36, 70); hit(2, 36, 64);
      for (int b = 0; b < beats; ++b) hit(b + 0.5, 37, 54);
      if (fill) { hit(3, 76, 60); hit(3.5, 77, 60); }
      break;
    case Drums::None:
      break;
  }
}

// One melody section: 8 bars over the chords, from the section's own seed.
void MelodySection(Writer& w, double start, const std::vector<int>& chords, unsigned seed, bool counter) {
  const TrackDef& t = w.Def();
  // Separate from the Writer's generator, so sections with the same seed and chords repeat their
  // tune note for note, whatever the other parts draw in between.
  std::mt19937 rng(seed);
  int bpb = t.beats_per_bar;
  double phrase_beats = 2.0 * bpb;
  // Rhythm cells (durations in beats) by the track's density; each fills one beat or a bar of 3.
  std::vector<std::vector<double>> cells;
  // A cell listed twice is drawn twice as often: two even eighths have 2 chances in 6 under Busy.
  switch (t.rhythm) {
    case Rhythm::Busy: cells = {{0.5, 0.5}, {0.25, 0.25, 0.5}, {0.5, 0.5}, {1}, {0.75, 0.25}, {0.5, 0.25, 0.25}}; break;
    case Rhythm::Medium: cells = {{1}, {0.5, 0.5}, {1}, {0.75, 0.25}, {1.5, 0.5}, {2}}; break;
    case Rhythm::Sparse: cells = {{2}, {1}, {1.5, 0.5}, {3}, {1, 1}}; break;
    case Rhythm::Waltz: cells = {{2, 1}, {1, 1, 1}, {1.5, 0.5, 1}, {3}}; break;
    case Rhythm::Swing: cells = {{0.5, 0.5}, {1}, {0.5, 0.5}, {1.5, 0.5}, {0.5, 1.5}}; break;
  }
  auto make_rhythm = [&](bool cadence) {
    std::vector<std::pair<double, double>> r;  // onset, length
    // In four, a phrase lasts 8 beats: cells fill it up to beat 7 and the last note takes 0.75,
    // leaving a breath. With a cadence they stop at beat 4 and the last note fills the whole
    // second bar.
    double at = 0, end = cadence ? phrase_beats - bpb : phrase_beats - 1;
    while (at < end) {
      const auto& cell = cells[rng() % cells.size()];
      double span = 0;
      for (double d : cell) span += d;
      // A cell that would overrun becomes one note filling what is left: a two-beat cell at beat 6
      // of 7 turns into a single beat.
      if (at + span > end) {
        r.push_back({at, end - at});
        at = end;
        break;
      }
      for (double d : cell) {
        // One note in nine is dropped, but its time still passes. The first note is always kept,
        // so a phrase starts on its downbeat.
        if (rng() % 9 != 0 || r.empty()) r.push_back({at, d});  // an occasional rest
        at += d;
      }
    }
    r.push_back({end, phrase_beats - end - (cadence ? 0 : 0.25)});  // the phrase's long last note
    return r;
  };
  auto motif = make_rhythm(false), contrast = make_rhythm(false), home = make_rhythm(true);
  const std::vector<std::pair<double, double>>* phrases[4] = {&motif, &motif, &contrast, &home};
  // Scale index: pitch = root + scale[idx % 7] + 12 * (idx / 7); 0 is the tonic.
  auto key_of = [&](int idx) {
    // Rounds down for notes below the tonic: index -2 in major is step 5 an octave lower, 9 - 12 =
    // -3. Plain integer division would leave it an octave too high.
    return t.root + 12 * t.lead_octave + t.scale[((idx % 7) + 7) % 7] + 12 * static_cast<int>(std::floor(idx / 7.0));
  };
  // Each phrase follows an arch: the motif rises and falls back, its restatement does the
  // same over the next chords, the contrast climbs higher, and the last phrase comes home.
  int lift = static_cast<int>(rng() % 3);
  // Gives the scale index to aim for, with u running from 0 to 1 over the phrase. The motif peaks
  // at 5 to 7 depending on lift, the contrast at 7 to 9, and the last phrase sinks from 4 to 0.
  auto contour = [&](int phrase, double u) {
    double arch = std::sin(u * 3.14159265);
    switch (phrase) {
      case 0: case 1: return 2 + (3 + lift) * arch;
      case 2: return 4 + (3 + lift) * arch;
      default: return 4 * (1 - u) + 2 * arch;
    }
  };
  // Carried over from phrase to phrase, so each one starts from where the last ended.
  int idx = 2;
  std::vector<int> motif_steps;
  for (int p = 0; p < 4; ++p) {
    const auto& rhythm = *phrases[p];
    for (size_t i = 0; i < rhythm.size(); ++i) {
      double on = rhythm[i].first, len = rhythm[i].second;
      double beat = p * phrase_beats + on;
      int bar = static_cast<int>(beat / bpb);
      Chord chord = ChordOf(t, chords[bar % chords.size()]);
      // Downbeats, and in four also the third beat. Phrases span whole bars, so the remainder is
      // the position within the bar.
      bool strong = std::fmod(on, bpb) < 1e-6 || (bpb == 4 && std::abs(std::fmod(on, bpb) - 2) < 1e-6);
      bool last = (p == 3 && i + 1 == rhythm.size());
      double target = contour(p, on / phrase_beats);
      auto is_chord_tone = [&](int candidate) {
        int pc = ((key_of(candidate) - t.root) % 12 + 12) % 12;
        return std::any_of(chord.tones.begin(), chord.tones.end(), [&](int ct) { return ct % 12 == pc; });
      };
      int before = idx;
      if (last) {
        idx = 0;  // home: the tonic
      } else if (p == 1 && i < motif_steps.size() && (!strong || is_chord_tone(idx + motif_steps[i]))) {
        idx += motif_steps[i];  // the restatement keeps the motif's steps where they still fit
      } else if (strong) {
        // The chord tone nearest the contour.
        int best = idx;
        double best_cost = 1e9;
        for (int d = -4; d <= 4; ++d) {
          if (!is_chord_tone(idx + d)) continue;
          // Weighs distance to the contour, size of the leap and, by 0.6, a repeated note. From
          // index 2 with target 3.5 over the tonic triad, staying costs 1.5 + 0.6 = 2.1 and moving
          // to 4 costs 0.5 + 0.6 = 1.1, so the line rises.
          double cost = std::abs(idx + d - target) + 0.3 * std::abs(d) + (d == 0 ? 0.6 : 0);
          if (cost < best_cost) best_cost = cost, best = idx + d;
        }
        idx = best;
      } else {
        // A step towards the contour; now and then a skip, never the same note twice.
        int toward = target > idx + 0.5 ? 1 : (target < idx - 0.5 ? -1 : (rng() % 2 ? 1 : -1));
        idx += (rng() % 5 == 0) ? 2 * toward : toward;
      }
      // Keeps the tune within reach of the tonic; a step past either limit stays on it. The
      // motif's steps are recorded after this, so the restatement repeats the movement actually
      // played.
      idx = std::clamp(idx, -2, 11);
      if (p == 0) motif_steps.push_back(idx - before);
      int key = key_of(idx);
      int vel = strong ? 100 : 86;
      // The section's last note sounds on into the next, so the loop has no hole at its seam.
      double held = last ? len + 0.25 : len * 0.92;
      w.Add(start + beat, held, kLead, key, vel);
      // Two scale steps below is a third that stays in the key, major or minor as the scale has
      // it.
      if (counter) w.Add(start + beat, len * 0.92, kCounter, key_of(idx - 2), vel - 16);
    }
  }
}

Score Compose(const TrackDef& t) {
  Score s;
  s.name = t.name;
  s.bpm = t.bpm;
  s.beats_per_bar = t.beats_per_bar;
  double bar_seconds = t.beats_per_bar * 60.0 / t.bpm;
  // The fewest whole sections lasting at least 61 seconds. At 138 bpm in four, a section takes
  // about 13.9 s, so 61 / 13.9 = 4.4 rounds up to 5 sections, or 40 bars.
  int sections = static_cast<int>(std::ceil(61.0 / (8 * bar_seconds)));
  s.bars = sections * 8;
  s.parts = {{kLead, t.lead, 100, 64, 40}, {kComp, t.comp, 74, 84, 45}, {kBass, t.bass, 96, 60, 20}, {kDrums, 0, 84, 64, 30}};
  // Optional parts are listed under the same conditions that let their notes be written below;
  // change both together.
  if (t.counter >= 0) s.parts.push_back({kCounter, t.counter, 76, 40, 45});
  if (t.pad >= 0) s.parts.push_back({kPad, t.pad, 58, 50, 70});
  if (t.extra >= 0) s.parts.push_back({kExtra, t.extra, 84, 90, 60});
  Writer w(s, t);
  const char form[] = "AABA";
  for (int sec = 0; sec < sections; ++sec) {
    bool b = form[sec % 4] == 'B';
    const auto& chords = b ? t.section_b : t.section_a;
    double start = sec * 8.0 * t.beats_per_bar;
    // The two offsets give A and B different tunes, while each return of A gets its first one
    // again.
    MelodySection(w, start, chords, t.seed * 31 + (b ? 7 : 3), b && t.counter >= 0);
    for (int bar = 0; bar < 8; ++bar) {
      double at = start + bar * t.beats_per_bar;
      int degree = chords[bar];
      Chord c = ChordOf(t, degree);
      // The last bar of a section looks ahead to the first chord of the section the form puts
      // next, so a walking bass leads across the boundary.
      int next_degree = bar + 1 < 8 ? chords[bar + 1] : (form[(sec + 1) % 4] == 'B' ? t.section_b : t.section_a)[0];
      int bass_root = t.root - 24 + c.tones[0];
      if (bass_root < t.root - 26) bass_root += 12;
      int next_root = t.root - 24 + ChordOf(t, next_degree).tones[0];
      BassBar(w, at, t.beats_per_bar, c, bass_root, next_root);
      CompBar(w, at, t.beats_per_bar, c, t.root);
      if (t.pad >= 0)
        for (int k : Voicing(c, t.root, t.root - 7)) w.Add(at, t.beats_per_bar - 0.05, kPad, k, 52);
      DrumBar(w, at, t.beats_per_bar, bar == 7);
      // The track's own voice: a cuckoo's falling third, birds up high.
      if (t.extra == 79 && bar % 4 == 3) {
        // Sounds in the fourth and eighth bars of a section, falling four semitones from 16 to 12
        // above the tonic, whatever the chord.
        w.Add(at, 0.45, kExtra, t.root + 16, 96);
        w.Add(at + 0.5, 1.2, kExtra, t.root + 12, 90);
      }
      if (t.extra == 123 && bar % 4 == 1) w.Add(at + 1.5, 1.5, kExtra, 84 + static_cast<int>(w.Rng()() % 8), 70);
    }
  }
  return s;
}

}  // namespace

// Scores come in table order. Each track seeds its own generators, so reordering or adding rows
// leaves the other tracks' notes as they were.
std::vector<Score> ComposeAll() {
  std::vector<Score> all;
  for (const auto& t : Tracks()) all.push_back(Compose(t));
  return all;
}

}  // namespace media
