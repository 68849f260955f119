// Points series: championships of offline events against a fixed field of
// robots, read from ".series" files, with the finishing places of the events
// kept in a standings file in the home folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "race/race.h"

struct DataFile;

// Places and points tables hold one entry per possible rider.
constexpr int series_max_riders = max_riders;
// Points listed in a series file per event: places 1..40, round ranks 1..40.
constexpr int series_points_listed = 40;
// The largest rider number a series may name.
constexpr int series_max_rider_number = 999999;
// Series on one page of the series list.
constexpr int series_page_size = 20;

struct SeriesEvent {
  std::string name;  // shown instead of the track name when the race starts
  int track_index = 0;
  int minutes = 0;  // 0: a lap race
  int laps = 0;
  int moto_points[series_max_riders] = {};   // by 0-based finishing place
  int round_points[series_max_riders] = {};  // by 0-based round rank; [0] != 0 closes a round
  int places[series_max_riders] = {};        // 0-based place of each series rider, once done
  int round_ranks[series_max_riders] = {};   // each rider's 0-based round rank, closing events
};

// Riders 0..N-1 are the robots numbered roster_numbers[i]; rider N is the player.
struct Series {
  std::string title;
  std::string standings_name;  // "@" + the series file's name + "_standings"
  std::vector<SeriesEvent> events;
  int events_done = 0;
  int robot_skill = 2;
  std::vector<int> roster_numbers;
  int rider_count() const { return static_cast<int>(roster_numbers.size()); }
  int event_count() const { return static_cast<int>(events.size()); }
};

extern std::vector<Series> series_list;
extern int selected_series;  // the series screen 5 shows
extern int active_series;    // the series of the event now running, -1 for none
extern int active_event;     // that event's index, -1 for none

// Parses a series file; track_dirs is the installed track list. False when
// any rule is broken (then *out is not to be used). With a log name, the
// title and events are logged at debug level 1.
bool series_read(DataFile* f, const std::vector<std::string>& track_dirs, Series* out,
                 const char* log_name = nullptr);
// Reads the standings file: sets events_done and the places of the done
// events, then ranks the rounds. A missing file leaves no event done.
void series_standings_read(Series* s);
// Rewrites the standings file (beside it, then renamed over it). False when
// it could not be written; the old file then stays as it was.
bool series_standings_write(const Series& s);
// Ranks the riders in every done event that closes a round.
void series_rank_rounds(Series* s);
// Loads every ".series" data file over the track list (a broken one is left
// out without a word) and hooks the recording into the race rules.
void load_series_list();
// The index in series_list of the series file named file (".series" may be
// left off), or -1.
int series_index_of(const std::string& file);

// The pick order: which lineup entry the k-th rider taken (worst first) gets.
// 15 entries for fields of 14 robots or fewer, else 40.
std::vector<int> series_pick_order(int robots);
// The 160 lineup codes of the series' next event.
void series_lineup(const Series& s, int lineup[max_riders]);
// Records the running event: with the final results when they are final,
// else with the standings of the moment. Then rewrites the standings file.
void record_series_event();
// "Reset Points": no event of the selected series counts as done.
void reset_series_points();
// The running event's name, or nullptr when no series event runs.
const char* series_event_name();

// The standings table of a series for screen 5.
struct SeriesTableRow {
  int rider = 0;                   // 0..N; N is the player
  int64_t total = 0;               // series points over the block's rounds and all before
  std::vector<std::string> cells;  // one per round of the block
};
struct SeriesTableBlock {
  int first_round = 0;               // 0-based
  int rounds = 0;                    // rounds in this block, 1..8
  std::vector<SeriesTableRow> rows;  // in standings order
};
// Blocks of 8 rounds; a series with no round has none.
std::vector<SeriesTableBlock> series_table(const Series& s);
// The line above the table: "Next Event: ..." or "... Final Standings".
std::string series_heading(const Series& s);
