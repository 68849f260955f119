// The robot roster and the auto pilot personality names.
#pragma once

#include "race/race.h"

struct RosterEntry {
  const char* number;                  // "20" .. "99"
  const char* personality;             // one of personality_names[1..4]
  const char* bike;                    // catalogue or short model name
  const char* body_texture = nullptr;  // nullptr: the default
  const char* head_texture = nullptr;
  const char* bike_texture = nullptr;
  const char* wheel_texture = nullptr;
};

// Personality names by index; 0 is no auto pilot, 4 the exploring practice rider.
extern const char* const personality_names[5];

// Roster entry n, 0 .. robot_roster_size - 1.
const RosterEntry& roster_entry(int n);
// The index of the roster entry whose rider number is number, or -1.
int roster_index_of_number(int number);
