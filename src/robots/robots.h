// Robot riders: the per-track table of racing lines (pieces of ridden laps
// between timed gates, ranked by the robots' runs on them) and its lines file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct DataFile;
struct Track;
struct TrackTiming;

// ---- Racing lines ----

constexpr int line_slots = 45;                 // candidate lines per segment
constexpr int line_sample_ticks = 32;          // ticks between samples (0.25 s)
constexpr int32_t line_time_none = 1000000;    // ticks; an unmeasured time
constexpr int32_t line_failure_penalty = 640;  // ticks (5 s) a failure costs
constexpr int32_t line_count_limit = 65535;    // runs and failures kept from a file
constexpr int32_t line_sum_limit = 100000000;  // ticks; sums kept from a file
constexpr int robot_skills = 3;

// One sample of a ridden line, taken every line_sample_ticks.
struct LineSample {
  float x = 0, y = 0, z = 0;  // frame position, feet
  float speed = 0;            // |velocity|, ft/s; negative while both wheels are off the ground
  float lean = 0;             // frame roll angle, radians
};
static_assert(sizeof(LineSample) == 20, "a sample is five floats");

// One candidate line of a segment. Times are in ticks; "first" spans the
// segment's gate to the next counted gate, "both" to the counted gate after next.
struct LineSlot {
  std::vector<LineSample> samples;      // sample_count of them
  int32_t sample_count = 0;             // 0 marks an empty slot
  int32_t time_first = line_time_none;  // of the recording rider
  int32_t time_both = line_time_none;
  int32_t runs = 0;  // robot runs completed on the line
  int32_t best_first = line_time_none, best_both = line_time_none;
  int32_t sum_first = 0, sum_both = 0;
  int32_t failures = 0;     // robot runs that left the line or were abandoned
  int32_t last_picked = 0;  // tick a robot last picked the line
  int32_t id = 0;           // unique per filled line; 0 when empty
};

// The lines of one track: F first-lap segments, then L normal-lap segments,
// one per timed gate entry of each lap sequence (pass-through gates start none).
struct LineTable {
  int first_segments = 0;                                  // F
  int normal_segments = 0;                                 // L
  std::vector<std::array<LineSlot, line_slots>> segments;  // F + L
};

// The table of the loaded track.
extern LineTable line_table;
// Whether lines are written back ("--learn").
extern bool line_learning;
// Skill names, 0 "Novice", 1 "Amateur", 2 "Expert".
extern const char* const robot_skill_names[robot_skills];

// Sizes the table for a track's lap sequences, every slot empty (no segments
// when the track has no gates).
void line_table_create(LineTable* t, const TrackTiming* timing);
// Empties every slot, keeping the segments.
void line_table_clear(LineTable* t);
// Empties every slot of line_table.
void lines_clear();
// The segment started by the n-th counted gate crossing (n from 0); -1 without segments.
int line_segment(const LineTable* t, int n);
// Frees the samples and writes the empty values.
void line_slot_empty(LineSlot* s);
// Fills a slot with a new line recorded in t1 and t2 ticks: statistics reset,
// a fresh id from the global counter.
void line_slot_fill(LineSlot* s, std::vector<LineSample> samples, int32_t t1, int32_t t2);
// Expected cost of riding the slot's line, in ticks: its recorded time plus a
// quarter while unproven (plus the failure penalty once it failed), else the
// robots' average time plus the penalty weighted by their failure ratio.
int64_t line_slot_cost(const LineSlot& s);
// The slot of a segment a new line should replace: the unprotected filled
// slot of highest cost, where lines far from all others look cheaper and
// lines robots mostly succeed on are protected while fewer than 23 are.
// -1 when no slot qualifies.
int line_victim(const LineTable* t, int segment);
// Applies the limits a file's statistics are read with: counts above
// line_count_limit or sum_both above line_sum_limit halve the counts (the sums
// by the same ratio) up to 16 times, then all are capped; negatives become 0.
void line_slot_limit(LineSlot* s);

// Reads a lines file into t (whose slots are empty). False, leaving every
// slot empty, when the header's segment count is not the table's.
bool lines_read(LineTable* t, DataFile* f);
// Writes the table in the lines file format.
void lines_write(const LineTable* t, DataFile* f);
// "@" + track directory + "/lines_novice" (or _amateur, _expert); "" for a bad skill.
std::string lines_file_name(const char* track_dir, int skill);
// Sizes line_table for the track and reads its lines file for the skill.
// False when there is no file or it does not fit the track (the table stays empty).
bool lines_load(const Track* track, int skill);
// With line_learning on, writes line_table beside the skill's lines file and
// renames it over the old one. False when learning is off or writing failed.
bool lines_save(const Track* track, int skill);
