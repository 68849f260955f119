// The rider slots and the race clock shared by the race rules, demos, robots,
// network riders and the program core.
#include "bike/bike.h"
#include "race/race.h"

Bike* bikes[max_riders];
int controller[max_riders];
bool ghost_visible[max_riders];
int viewed_slot;

int64_t tick_count;
int64_t start_tick;
int64_t starter_tick = 640;
int64_t race_time_limit;
int race_extra_laps;
int race_finish_laps;
int race_halfway_lap;
bool time_trial;
bool results_final;
std::vector<float> gate_bar_angle;

int64_t best_lap_ticks;
int64_t last_lap_ticks;
