// The race: the 160 rider slots, the race clock and length, timing-gate
// progress, standings and results, demos and the time trial. The slots and
// clock live here (not in the program core) because the race rules, demos,
// robots and network code below the core all read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Bike;
struct DataFile;
struct TrackTiming;

// ---- Rider slots ----

constexpr int max_riders = 160;
constexpr int robot_roster_size = 80;

enum Controller { human = 0, replay = 1, robot = 2 };

// Lineup entry codes.
enum LineupCode {
  lineup_empty = 0,
  lineup_human = 1,
  lineup_robot = 2,
  lineup_robot_two_stroke = 3,
  lineup_robot_four_stroke = 4,
  lineup_server = 5,
  lineup_roster = 1000,  // + roster number
};

extern Bike* bikes[max_riders];
extern int controller[max_riders];
extern bool ghost_visible[max_riders];  // demo ghosts with a complete record this tick
extern int viewed_slot;

// ---- Race clock and length ----

extern int64_t tick_count;       // ticks since the race was loaded
extern int64_t start_tick;       // the tick the start gate drops
extern int64_t starter_tick;     // 640: the starter's animation key
extern int64_t race_time_limit;  // ticks, 0 for a lap race
extern int race_extra_laps;
extern int race_finish_laps;
extern int race_halfway_lap;
extern bool time_trial;
extern bool results_final;
extern std::vector<float> gate_bar_angle;  // per start gate, 1 up .. 0 down

constexpr int laps_unknown = 1000000;  // finish or halfway lap of a timed race not yet known

// ---- Per-bike progress (kept in the bike record) ----

// The tick the bike was last in gate k's zone; -1 when skipped or out of range.
int gate_tick(const Bike* bike, int k);
// Whether gate index k is a finish line (the last gate of a lap).
bool gate_ends_lap(int k);
// Laps completed: 0 before the first lap-end gate is passed.
int laps_completed(const Bike* bike);
// Ticks between the finish-line crossings ending laps n - 1 and n; 0 when one is missing.
int lap_ticks(const Bike* bike, int n);
// Seconds of lap n.
double lap_time(const Bike* bike, int n);
// Index of the best lap among laps 2 and later (smallest non-zero), or 0.
int best_lap(const Bike* bike);

// ---- Race rules ----

struct Standing {
  int slot;
  int gate_index;
  int64_t key_tick;  // tick of the last gate, with the cutting penalty once final
  int penalty_laps;  // laps taken off by the cutting penalty
  double penalty;    // remaining penalty, ticks
};

extern std::vector<Standing> standings;  // leader first

// The per-tick timing-gate check of one bike simulated here.
void timing_gate_check(Bike* bike);
// Rebuilds the standings, fixes the finish and halfway laps, and makes the results final.
void refresh_results();
// Sets the bike's gate index (time trial and demo seek).
void set_gate_index(Bike* bike, int n);
// Whether the bike has taken the chequered flag (sets its finished flag).
bool bike_finished(Bike* bike);
// Writes "@results.txt" from the final standings.
void results_write();
// Empties the slots' race state for a new race (not the bikes themselves).
void race_state_clear();
// One rider's gate progress as the cutting penalty reckons it: the gate the
// rider is heading for, the tick of each gate passed (-1 for a skipped one),
// and whether the rider's times count in the average clean stretch times.
struct GateRecord {
  int gate_index = 0;
  const std::vector<int>* ticks = nullptr;
  bool averaged = true;
};
// The final results' penalties on a track's gates: each standing (riders[i]
// is its rider's progress) gets its penalty, the laps taken off and its key
// tick, and the standings are sorted again. Shared by the game's standings and
// the race server's.
void standings_penalise(std::vector<Standing>* order, const std::vector<GateRecord>& riders,
                        const TrackTiming& timing);
// The cutting penalty in ticks over the bike's gates 0 .. gate_index - 1,
// against the standings' average clean times, before any laps are taken off.
int64_t cutting_penalty(const Bike* bike);

// Connected races only; both nullptr offline. Whether the walk to the final
// results passes over the unfinished rider in this slot, and whether the
// rider's times are left out of the average clean stretch times.
using RaceSlotTest = bool (*)(int slot);
extern RaceSlotTest race_rider_passed_over;
extern RaceSlotTest race_rider_unaveraged;
// Records the running points-series event once the results are final; nullptr: none.
extern void (*race_series_record)();

// ---- Time trial ----

extern int64_t best_lap_ticks;
extern int64_t last_lap_ticks;

#include "race/demo.h"
