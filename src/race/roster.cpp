// The robot roster: 80 riders with their numbers, auto pilot personalities
// and bikes. Textures left empty use each bike's defaults.
#include "race/roster.h"

#include <cstdio>
#include <cstring>

namespace {

// The four-stroke 250s make up most of the field, then five of each 125 and
// two special-edition four-strokes.
const char* const four_strokes[] = {"crf250", "kx250f", "rmz250", "yz250f"};
const char* const two_strokes[] = {"kx125", "yz125", "cr125", "rm125"};

struct Roster {
  RosterEntry entries[robot_roster_size];
  char numbers[robot_roster_size][4];
  Roster() {
    int next_four = 0;
    for (int i = 0; i < robot_roster_size; i++) {
      RosterEntry& e = entries[i];
      snprintf(numbers[i], sizeof numbers[i], "%d", 20 + i);
      e.number = numbers[i];
      // Personalities 1 to 3 take turns; the exploring one is for practice.
      e.personality = personality_names[1 + (i * 7) % 3];
      if (i % 4 == 2) {
        e.bike = two_strokes[(i / 4) % 4];  // 20 two-strokes, 5 of each
      } else if (i == 45 || i == 71) {
        e.bike = "yz250f_se(2006)";
      } else {
        e.bike = four_strokes[next_four++ % 4];
      }
    }
  }
};

const Roster& roster() {
  static const Roster r;
  return r;
}

}  // namespace

const char* const personality_names[5] = {"", "steady", "racer", "bold", "explorer"};

const RosterEntry& roster_entry(int n) {
  return roster().entries[n];
}

int roster_index_of_number(int number) {
  char text[16];
  snprintf(text, sizeof text, "%d", number);
  for (int i = 0; i < robot_roster_size; i++)
    if (strcmp(roster_entry(i).number, text) == 0) return i;
  return -1;
}
