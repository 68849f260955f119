// What follows the race from outside the tick: the flaggers' pictures each
// frame, the lineup turned from race to race ("--rotate-lineup"), and the
// back-to-back races of "--warp".
#pragma once

#include "race/race.h"
#include "track/track.h"

struct MainLoop;

// What the flaggers show now: the race clock, the starter's key time, the
// leader's gate for the lap board, the race's laps and its halfway lap, and
// the gate of every crashed rider still in the race.
FlaggerRace flagger_race_now();
// Sets the starter, the lap board and the gate flaggers for this frame.
void flaggers_frame();

// The lineup the latest race was loaded with (160 codes).
extern int race_lineup[max_riders];
// Keeps a lineup as the latest race's (race loading calls it).
void race_lineup_remember(const int* lineup);
// Moves every entry of the gates n places on (entry i to gate i + n, the
// last ones round to the first), n may be negative.
void lineup_rotate(int* lineup, int n);
// The lineup of a race started from the menu: the gates as set, turned by
// rotate_lineup places more for every race started from the menu before.
void menu_lineup_turn(int* lineup);
// Forgets the races started so far (a new run, or a test).
void lineup_turns_reset();

// Under "--warp": once the leader has ridden the race's laps, loads the
// next race on the same track with the lineup one gate on. True when it did.
bool warp_next_race(const MainLoop* loop);
