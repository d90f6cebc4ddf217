#pragma once
// A small composer: from a track's description (tempo, metre, key, chords, the style
// of each part, the General MIDI instruments) it writes every note of one loop.

#include <string>
#include <vector>

namespace media {

struct Note {
  double beat = 0;    // start, in beats from the loop's start
  double length = 1;  // beats
  int channel = 0;    // MIDI channel; 9 is the drum kit
  int key = 60;
  int velocity = 90;
};

struct Part {
  int channel = 0;
  int program = 0;  // General MIDI program (0-based); ignored on channel 9
  int volume = 100, pan = 64, reverb = 40;
};

struct Score {
  std::string name;
  double bpm = 120;
  int beats_per_bar = 4;
  int bars = 0;
  std::vector<Part> parts;
  std::vector<Note> notes;
  double LoopBeats() const { return static_cast<double>(bars) * beats_per_bar; }
  double LoopSeconds() const { return LoopBeats() * 60 / bpm; }
};

// Every track of the game, composed (the same notes on every run).
std::vector<Score> ComposeAll();

}  // namespace media
