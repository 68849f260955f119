// Robot riders: the per-track table of racing lines (pieces of ridden laps
// between timed gates, ranked by the robots' runs on them) and its lines file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Bike;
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

// ---- Learning and statistics ----

// What became of a completed line offered to its segment.
enum class LineOutcome { learned, cancelled, duplicate, too_slow };

// Offers a line recorded by a rider to a segment: rejected when it repeats a
// line already there or its time t2 (ticks, through the counted gate after
// next) is not at least a fifth better than what it would replace.
LineOutcome line_learn(LineTable* t, int segment, const std::vector<LineSample>& samples,
                       int32_t t1, int32_t t2);
// The slot of a segment holding the line with this id, or -1.
int line_slot_of(const LineTable* t, int segment, int32_t id);

// Per-tick timing-gate check, line recording (riders without an auto pilot),
// learning, and the robots' run statistics for one rider.
void lines_record(Bike* bike);
// The point a stopped rider without an auto pilot pivots towards: a second
// beyond the nearest sample of the fastest line of its segment. False without one.
bool rider_guide_point(const Bike* bike, float point[3]);
// Forgets a slot's recording and statistics state (at race set-up).
void lines_rider_reset(int slot);

// ---- Analysis and plans ----

// Cost kinds of a line: the three skills, then exploration.
constexpr int line_cost_kinds = 4;
constexpr int line_cost_explore = 3;
constexpr double line_cost_none = 1000000;  // ticks; a line that does not qualify

struct LineCircle {
  double cx, cz;  // centre, x-z plane
  double radius;  // to the last of the three samples
};
// The circle (x-z) through three samples; nearly collinear samples give a
// centre 10^6 ft off to the side.
LineCircle line_circle(const LineSample& a, const LineSample& b, const LineSample& c);
// Whether line b (of the following segment) can be ridden on from the end of line a.
bool line_follows(const LineSlot& a, const LineSlot& b);
// The cost of a line under a cost kind, ticks.
double line_kind_cost(const LineSlot& s, int kind);
// The segment after s in riding order (the normal lap wraps round).
int line_segment_next(const LineTable* t, int s);
// Best cost, ticks, of riding on from each slot of segment `from` through
// `count` segments in riding order (lines that cannot follow one another cost
// a large penalty rather than being impossible); empty slots get +infinity.
std::array<double, line_slots> line_path_costs(const LineTable* t, int from, int count, int kind);
// Thins crowded first-lap segments (crossing lines first, then eviction
// victims) and builds the three plans.
void lines_analyse(LineTable* t);
// The plan of a skill: one line id per segment, 0 where no line with enough runs was chosen.
const std::vector<int32_t>& lines_plan(int skill);
// Forgets the robots' best times on every line (a new race).
void lines_best_times_reset();
// Builds the three plans of a table (lines_analyse calls it).
void lines_plans_build(const LineTable* t);

// ---- The auto pilot ----

constexpr int personality_count = 5;  // 0: no auto pilot; 4 explores

struct Personality {
  int kind;                          // line cost kind normally
  int leading_kind;                  // when leading by more than lead_threshold
  float lead_threshold;              // seconds
  float reaction_min, reaction_max;  // seconds after the gate drop
};
extern const Personality personalities[personality_count];

// What the auto pilot keeps for each rider slot.
struct RobotState {
  int personality = 0;
  std::vector<LineSample> line;       // the rest of the lines picked so far
  int target_index = 0;               // sample aimed at
  int64_t target_tick = 0;            // tick target_index last advanced
  int recover_state = 0;              // 3 while freeing itself
  int next_segment = 0;               // counted gate number the next line is picked for
  int32_t picked[4] = {};             // line ids by counted gate number mod 4
  float start_timer = 0;              // the start sequence's timer, seconds
  float robot_throttle = 0;           // throttle the driving step set last
  int64_t speed_cap_tick = -1000000;  // tick a grip limit last capped the speed
  bool was_stalled = false;
  bool was_finished = false;
  // Freeing itself: the nearest it came to its target since the target last
  // moved (feet), the tick it last came 2 ft nearer, and until when it is
  // helped free after standing without getting nearer.
  float recover_best = 0;
  int64_t recover_best_target_tick = -1;
  int64_t progress_tick = 0;
  int64_t helped_until = 0;
};
extern RobotState robot_state[];

// Forgets a slot's auto pilot state; personality 0.
void robot_reset(int slot);
// Gives the bike the named personality; an unknown name logs and selects 1.
void set_personality(Bike* bike, const char* name);
// Sets the robot's controls for the coming tick.
void auto_pilot_step(Bike* bike);
// Whether this tick's auto pilot step of the bike, or the update after the
// world step, may read or change what other riders share (the random
// generator, the line table, the standings): such a step runs in bike order
// with the others' updates. Otherwise the step reads only the state from
// before this tick's updates and changes only its own bike.
bool auto_pilot_shares(const Bike* bike);
// The robot's fractional position on its current line.
double line_sample_index(const Bike* bike);
// The driving step: follows the current line at its recorded speeds.
void robot_drive(Bike* bike);
// Starts the robot freeing itself: the target moves on to the nearest sample
// of the line not behind it, so a robot knocked or run wide rejoins its line
// where it is nearest instead of riding back to a target it has passed.
void robot_recover_begin(Bike* bike);
// Where a robot making for target heads so as to take the next gate: the
// target, or a point through a gate it has not taken when it would pass
// wide of it; freeing itself, also back to a gate it must not skip.
struct Vec;
Vec gate_aim(const Bike* bike, Vec target, bool freeing);
// Throttle, clutch and brakes for speed x against reference r.
void robot_pedals(Bike* bike, float x, float r);
