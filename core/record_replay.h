#pragma once
// Replays a move record on its level's board and tells whether the play could have
// happened: every pair stood there, showed one picture while that can be known and
// could be joined (or was blown up by a paid bomber), every slide is the one the
// level's slide mode makes, the clock and stars agree, and the board ends empty.

#include <string>
#include <vector>

#include "core/cell.h"
#include "core/zuvo_data.h"

// What the level fixes and what the play paid for.
struct ReplayRules {
  int level = 0;                  // picks the slide mode (level mod 5)
  std::vector<TCell> pa_ary;      // the level's cells in pair order
  float min_link_seconds = 0.15f;  // the play's links, on average, no faster than this
  // At most this many links within any one second of the play clock (0: no limit):
  // what the average hides, links crowded into a moment after a long wait. Eight is
  // above the average floor's own rate (one link per 0.15 s) and is sixteen taps in
  // one second, beyond anyone's (the clock stands still while a link is shown, so
  // quick links come a pair of taps apart).
  int max_links_per_second = 8;
  int bombers_paid = 0;
  int shuffles_paid = 0;
};

// What the player submitted beside the record.
struct ReplayClaim {
  int stars = 0;
  float play_time = 0;
};

enum class ReplayFault : int {
  None = 0,
  BadLevel,          // the level's cells are not a board of pairs
  BadTime,           // a time negative, not finite, or going backwards
  NotOccupied,       // a pair names a cell without a tile, or one cell twice
  WrongPicture,      // a pair of two pictures while the pictures are known
  Unjoinable,         // no path of at most two turns joins the pair
  BomberUnpaid,      // a removal of several pairs at once without a bomber bought
  BomberTooLarge,   // a bomber removal of more than three pictures
  SlideMissing,      // a slide the removal makes is not in the record
  SlideWrong,        // a slide that no removal makes (or not the one it makes)
  StarOrder,         // stars falling out of order or twice
  StarMissing,       // the time budget ran past a star's limit and it stayed
  StarsClaimed,      // the submitted stars are not what the record leaves
  TooFast,           // links faster than a person taps
  LinkBurst,         // more links within one second than a person taps
  CompleteMisplaced, // Complete missing, twice or not last
  CompleteTime,      // Complete not at the submitted time
  BoardNotEmpty,    // Complete with tiles left
};

// A short stable name for logs and metrics: "unjoinable", "slide_missing", ...
const char* ReplayFaultName(ReplayFault fault);

struct ReplayResult {
  ReplayFault fault = ReplayFault::None;
  int command = -1;  // the Idx of the command at fault, -1 for the record as a whole
  bool Ok() const { return fault == ReplayFault::None; }
  // "unjoinable at command 12"
  std::string Reason() const;
};

ReplayResult ReplayRecord(const std::vector<TCmd_Data>& commands, const ReplayClaim& claim,
                            const ReplayRules& rules);
